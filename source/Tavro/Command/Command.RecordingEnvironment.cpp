#include "Tavro/Command/Command.RecordingEnvironment.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.Delegate.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Utility/Utility.Accessibility.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

namespace tavro {

Permissions Permissions::system()
{
    return {
        [] { return vistrel::ScreenUtility::canCapture(); },
        [] { return vistrel::AccessibilityUtility::canControl(); },
        [] { return vistrel::ScreenUtility::captureAccessRequestCount(); },
    };
}

std::shared_ptr<const RecordingEnvironment> RecordingEnvironment::standard()
{
    static const auto environment = std::make_shared<const RecordingEnvironment>(RecordingEnvironment {
        vistrel::ScreenRecordingSessionManager::defaultInstance(),
        std::make_shared<Delegate>(std::nullopt, [] { return defaultScreenSelector(); }),
        [](bool request) { return Preferences::general().canOutput(request); },
        Permissions::system(),
    });
    return environment;
}

}
