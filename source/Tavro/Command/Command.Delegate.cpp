#include "Tavro/Command/Command.Delegate.hpp"

#include "Internal/Log/Logger.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Shared/AppURL.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.Selector.ScreenSelection.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Shield.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"

#include <QCoreApplication>
#include <QObject>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tavro {

namespace {

bool keepsSelection(std::optional<vistrel::ScreenSelection::Mode> mode)
{
    return mode == vistrel::ScreenSelection::Mode::area && Preferences::selector().aspect->get() == vistrel::ScreenSelectionAspect::fixed;
}

std::string describe(const std::optional<vistrel::ScreenSelection>& selection)
{
    return selection ? selection->description() : "nil";
}

platform::media::Dictionary pixelBufferAttributes()
{
    using namespace platform::media;
    // X11 content is sRGB: BT.709 primaries, as the movie writer tags its movies.
    const Dictionary attachments {
        {kCVImageBufferColorPrimariesKey, std::string("ITU_R_709_2")},
        {kCVImageBufferTransferFunctionKey, std::string("ITU_R_709_2")},
        {kCVImageBufferYCbCrMatrixKey, std::string("ITU_R_709_2")},
    };
    return {
        {kCVPixelBufferPixelFormatTypeKey, std::uint32_t(32)},
        {kCVBufferPropagatedAttachmentsKey, attachments},
    };
}

}

std::shared_ptr<vistrel::ScreenSelector> Delegate::selectorFor(vistrel::ScreenRecordingSession&)
{
    auto selector = m_selector ? m_selector() : nullptr;
    if (!selector)
        return nullptr; // the application is quitting
    selector->setMode(m_mode);
    selector->setDelegate(weak_from_this());
    return selector;
}

std::shared_ptr<media::Recorder> Delegate::recorderFor(vistrel::ScreenRecordingSession&, const vistrel::ScreenSelection& selection)
{
    return recorder(selection);
}

std::shared_ptr<media::Recorder> Delegate::recorder(const vistrel::ScreenSelection& given)
{
    const auto& capture = Preferences::capture();
    const bool shadow = capture.windowShadow->get();
    const auto selection = given.configure(shadow ? std::optional(vistrel::ScreenSelection::Configuration::shadow()) : std::nullopt);
    const auto local = selection.frame().local();
    if (!local)
        throw Error::unknownSelectionSize(selection);
    const double scale = vistrel::Screen::backingScaleFactor(selection.screen());
    const auto size = media::Configuration::Size::make(platform::graphics::Size {local->size.width * scale, local->size.height * scale});

    const auto now = m_clock ? m_clock() : std::chrono::system_clock::now();
    // The POSIX locale (Gregorian, ASCII digits) and the local time zone.
    platform::foundation::DateFormatter formatter("yyyy-MM-dd HH.mm.ss");
    const auto folder = shared::AppURL::temporary();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::filesystem::filesystem_error("Cannot create the temporary folder", folder, error);
    const auto url = makeMovieFile(folder, formatter.string(now));

    vistrel::ScreenCaptor::Capture options {0};
    const std::pair<const Preferences::Defaulting<bool>*, vistrel::ScreenCaptor::Capture> switches[] = {
        {&capture.cursor, vistrel::ScreenCaptor::Capture::cursor()},
        {&capture.mouseInteractions, vistrel::ScreenCaptor::Capture::mouseInteractions()},
        {&capture.keyboardInteractions, vistrel::ScreenCaptor::Capture::keyboardInteractions()},
        {&capture.desktopBackground, vistrel::ScreenCaptor::Capture::desktopBackground()},
        {&capture.windowShadow, vistrel::ScreenCaptor::Capture::windowShadow()},
    };
    for (const auto& [preference, member] : switches) {
        if ((*preference)->get())
            options = options | member;
    }
    vistrel::ScreenCaptor::Configuration captorConfiguration;
    captorConfiguration.capture = options;
    captorConfiguration.pixelBufferAttributes = pixelBufferAttributes();
    auto captor = vistrel::ScreenCaptor::make(selection, std::move(captorConfiguration));

    media::AssetWriter::Configuration configuration;
    configuration.size = size;
    configuration.pixelDensity = scale;
    configuration.codec = media::AssetWriter::CodecType::appleProRes422();
    configuration.fragmented = true;
    std::shared_ptr<media::AssetWriter> writer;
    try {
        writer = media::AssetWriter::make(url, configuration);
    } catch (...) {
        // The name was reserved for this writer alone.
        std::filesystem::remove(url, error);
        throw;
    }
    return media::Recorder::make(std::move(captor), std::move(writer));
}

void Delegate::screenSelectorStoreSelection(vistrel::ScreenSelector&, std::optional<vistrel::ScreenSelection> selection,
    std::optional<vistrel::ScreenSelection::Mode> mode)
{
    if (!keepsSelection(mode))
        return;
    internal::Logger::defaultInstance()->logInfo([&] { return "Storing selection to user defaults: " + describe(selection); });
    Preferences::selector().selection->set(std::move(selection));
}

std::optional<vistrel::ScreenSelection> Delegate::screenSelectorRestoreSelection(vistrel::ScreenSelector&,
    std::optional<vistrel::ScreenSelection::Mode> mode)
{
    if (!keepsSelection(mode))
        return std::nullopt;
    auto selection = Preferences::selector().selection->get();
    if (selection)
        internal::Logger::defaultInstance()->logInfo([&] { return "Restoring selection from user defaults: " + describe(selection); });
    return selection;
}

std::shared_ptr<vistrel::ScreenSelectorShieldUI> ScreenSelectorUIManagerFactory::constructShield()
{
    return construct<ScreenSelectorShieldWindowController>();
}

std::shared_ptr<vistrel::ScreenSelectorToolsetUI> ScreenSelectorUIManagerFactory::constructToolset()
{
    return construct<ScreenSelectorToolsetWindowController>();
}

std::shared_ptr<vistrel::ScreenSelector> defaultScreenSelector()
{
    // Its windows must go while Qt still runs: it is released as the application quits
    // and never by the destructors of statics, which run after Qt's own are gone.
    static auto* const selector = [] {
        auto manager = vistrel::ScreenSelectorUIManager::make(nullptr, std::make_shared<ScreenSelectorUIManagerFactory>());
        auto* held = new std::shared_ptr<vistrel::ScreenSelector>(vistrel::ScreenSelector::make(std::move(manager)));
        if (auto* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, [held] { held->reset(); });
        return held;
    }();
    return *selector;
}

std::filesystem::path makeMovieFile(const std::filesystem::path& folder, const std::string& stem)
{
    for (int number = 1;; ++number) {
        auto url = folder / (stem + (number == 1 ? std::string() : " " + std::to_string(number)) + ".mov");
        const int descriptor = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return url;
        }
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "Cannot create " + url.string());
    }
}

}
