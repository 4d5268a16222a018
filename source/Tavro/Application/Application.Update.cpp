#include "Tavro/Application/Application.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/SemanticVersion.hpp"
#include "Platform/System/Updater.hpp"
#include "Shared/Build.hpp"
#include "Shared/Version.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"

namespace tavro {

using platform::foundation::SemanticVersion;

// No check while a session selects, counts down or records: an offer would land on
// top of the recording.
bool Application::mayCheckForUpdates()
{
    return vistrel::ScreenRecordingSessionManager::defaultInstance()->sessions().empty();
}

std::optional<std::string> Application::feedURLString()
{
    bool prereleases = shared::Build::isPreRelease() || Preferences::update().includePreReleases->get();
    return platform::system::Updater::shared().feedBase() + "?prereleases=" + (prereleases ? "true" : "false");
}

void Application::didAbort(const sturdel::Error& error)
{
    internal::Logger::defaultInstance()->logError([&] { return error.description(); });
}

std::shared_ptr<platform::system::UpdaterVersionDisplay> Application::versionDisplay()
{
    return std::make_shared<VersionDisplay>();
}

namespace {

std::string displayed(const SemanticVersion& version)
{
    auto pretty = shared::pretty(version);
    return pretty.version + " (" + pretty.build + ")";
}

// The parsed text, or none after the error line; the text is left as it was.
std::optional<SemanticVersion> parsed(const std::string& text)
{
    try {
        return SemanticVersion::parse(text, SemanticVersion::Mode::lenient);
    } catch (const sturdel::Error& error) {
        internal::Logger::defaultInstance()->logError([&] { return "Failed to parse version " + text + " with error: " + error.description(); });
    } catch (const std::exception& error) {
        internal::Logger::defaultInstance()->logError([&] { return "Failed to parse version " + text + " with error: " + error.what(); });
    }
    return std::nullopt;
}

}

void VersionDisplay::format(std::string& newVersion, std::string& currentVersion)
{
    if (auto version = parsed(newVersion))
        newVersion = displayed(*version);
    auto current = shared::Build::version();
    if (!current)
        current = parsed(currentVersion);
    if (current)
        currentVersion = displayed(*current);
}

}
