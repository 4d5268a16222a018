#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"

#include "Internal/Extension/Path.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/Coded.hpp"
#include "Tavro/Extension/Extension.Foundation.hpp"
#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include <unistd.h>

namespace tavro {

using Path = Preferences::General::OutputDirectoryURL::Path;

std::shared_ptr<Preferences::General::OutputDirectoryURL> Preferences::General::OutputDirectoryURL::make()
{
    return std::shared_ptr<OutputDirectoryURL>(new OutputDirectoryURL());
}

Path Preferences::General::OutputDirectoryURL::fromStored(const std::optional<std::string>& stored)
{
    if (!stored)
        return std::nullopt;
    return internal::expandingTildeInPath(*stored);
}

// Made while the general group is being made: nothing here may reach the group before
// it is used.
Preferences::General::OutputDirectoryURL::OutputDirectoryURL()
    : Mutable(
          [] { return fromStored(general().outputDirectoryPath->get()); },
          [](const Path& path) {
              auto const& key = general().outputDirectoryPath;
              if (path)
                  key->set(internal::abbreviatedPath(*path));
              else
                  key->clear();
          },
          [](sturdel::Observer<Path> observer) {
              return general().outputDirectoryPath->observe(
                  [observer = std::move(observer)](const std::optional<std::string>& stored) { observer(fromStored(stored)); });
          })
{
}

std::shared_ptr<sturdel::Mutable<Path>> Preferences::General::OutputDirectoryURL::validated()
{
    auto existing = [](const Path& path) -> Path { return path && directoryExists(*path) ? path : std::nullopt; };
    auto self = std::static_pointer_cast<OutputDirectoryURL>(shared_from_this());
    return sturdel::coded(self, existing, existing);
}

namespace {

void logError(std::string text)
{
    internal::Logger::defaultInstance()->logError([&] { return text; });
}

}

std::optional<std::filesystem::path> Preferences::General::outputDirectory(bool, bool validate) const
{
    // The path route: nothing needs starting before a plain path can be used, so
    // `access` changes nothing here.
    auto url = outputDirectoryURL->get();
    if (!url)
        return std::nullopt;
    auto const shown = internal::abbreviatedPath(*url);
    if (validate && !directoryExists(*url)) {
        logError("Cannot start accessing output directory at: " + shown + " \u2013 not a directory.");
        return std::nullopt;
    }
    if (validate && ::access(url->c_str(), W_OK) != 0) {
        logError("Cannot start accessing output directory at: " + shown + " \u2013 directory is not writable.");
        return std::nullopt;
    }
    internal::Logger::defaultInstance()->logInfo([&] { return "Accessing output directory at: " + shown + "."; });
    return url;
}

std::optional<std::filesystem::path> Preferences::General::outputDirectory(bool access, bool select,
    const std::shared_ptr<platform::ui::Window>& window) const
{
    if (auto url = outputDirectory(access, access))
        return url;
    if (select) {
        PLATFORM_UI_ASSERT_MAIN_THREAD();
        auto controller = construct<OutputDirectoryWindowController>();
        auto response = controller->showModalWindow(window);
        if (response != platform::ui::modalResponse::OK)
            return std::nullopt;
    }
    return outputDirectory(access, access);
}

bool Preferences::General::canOutput(bool) const
{
    if (outputDirectory(true, false, nullptr))
        return true;
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    platform::ui::Application::shared().activate(true);
    auto controller = construct<OutputDirectoryWindowController>();
    if (controller->isWindowLoaded())
        controller->window()->makeKeyAndOrderFront(nullptr);
    return false;
}

std::optional<std::filesystem::path> Preferences::General::accessibleURL(const std::optional<std::filesystem::path>& path) const
{
    // The path route: a plain path needs no grant.
    return path;
}

}
