#include "Tavro/Intel/Intel.Diagnostics.hpp"

#include "Internal/Extension/Path.hpp"
#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Shared/AppURL.hpp"
#include "Shared/MainBundle.hpp"
#include "Sturdel/Description.hpp"

#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <span>

namespace tavro {

namespace fs = std::filesystem;
using platform::foundation::PropertyList;

namespace {

constexpr std::string_view indentation = "  ";
// The newest part of the log that goes into the diagnostic data: enough for many
// runs, and read in a moment however long the log has grown.
constexpr std::uintmax_t exportedLogBytes = std::uintmax_t(8) << 20;

std::string indented(int level)
{
    std::string text;
    for (int count = 0; count < level; ++count)
        text += indentation;
    return text;
}

std::string describeDate(const PropertyList::Date& date)
{
    auto seconds = static_cast<std::time_t>(std::floor(date.unixTime()));
    std::tm parts {};
    ::gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

}

std::string stringFrom(const PropertyList& value, int indent)
{
    if (auto dictionary = value.dictionary())
        return stringFrom(*dictionary, indent);
    if (auto array = value.array())
        return stringFrom(*array, indent);
    // The bytes of a stored bookmark or key mean nothing to a reader, and may be private.
    if (value.data())
        return "<∘∘∘>";
    if (auto boolean = value.boolean())
        return *boolean ? "1" : "0";
    if (auto integer = value.integer())
        return std::to_string(*integer);
    if (auto real = value.real())
        return sturdel::describe(*real);
    if (auto text = value.string())
        return *text;
    if (auto date = value.date())
        return describeDate(*date);
    return {};
}

std::string stringFrom(const PropertyList::Dictionary& dictionary, int indent)
{
    std::string text;
    for (const auto& [key, value] : dictionary)
        text += "\n" + indented(indent) + key + ": " + stringFrom(value, indent + 1);
    return text;
}

std::string stringFrom(const PropertyList::Array& array, int indent)
{
    std::string text;
    for (const auto& value : array)
        text += "\n" + indented(indent) + stringFrom(value, indent + 1);
    return text;
}

std::optional<std::string> stringRepresentation(const platform::foundation::UserDefaults& defaults)
{
    auto identifier = shared::mainBundle()->objectForInfoDictionary<std::string>("CFBundleIdentifier", false);
    if (!identifier || identifier->empty())
        return std::nullopt;
    auto text = stringFrom(defaults.persistentDomain(), 0);
    return text.empty() ? text : text.substr(1);
}

std::optional<fs::path> commonFolder(const std::vector<fs::path>* files)
{
    if (!files || files->empty())
        return std::nullopt;
    auto folder = files->front().parent_path();
    for (const auto& file : *files) {
        if (file.parent_path() != folder)
            return std::nullopt;
    }
    return folder;
}

std::optional<fs::path> writeText(const std::optional<std::string>& text, const fs::path& target)
{
    if (!text)
        return std::nullopt;
    std::string failure;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    if (!platform::foundation::AtomicFile::write(target, bytes, failure, 0600))
        return std::nullopt;
    return target;
}

std::vector<fs::path> Diagnostics::exportData() const
{
    auto folder = shared::AppURL::temporary() / "Diagnostic Data";
    std::error_code error;
    fs::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    auto settings = writeText(summarizePreferences(), folder / "App Settings.txt");
    auto logs = writeText(summarizeLogs(std::nullopt, exportedLogBytes), folder / "App Logs.txt");
    auto system = writeText(summarizeSystem(), folder / "System Info.txt");
    auto logger = internal::Logger::defaultInstance();
    if (!settings)
        logger->logError([&] { return "Couldn't export user preferences to: " + internal::abbreviatedPath(folder); });
    if (!logs)
        logger->logError([&] { return "Couldn't export logs to: " + internal::abbreviatedPath(folder); });
    std::vector<fs::path> written;
    for (const auto& file : { settings, logs, system }) {
        if (file)
            written.push_back(*file);
    }
    return written;
}

}

namespace tavro {

void Diagnostics::exportData(std::function<void(std::vector<fs::path>)> completion) const
{
    static auto queue = platform::foundation::SerialQueue::make("Diagnostics.Export");
    queue->async([self = shared_from_this(), completion = std::move(completion)] {
        auto files = self->exportData();
        platform::foundation::MainQueue::async([completion, files = std::move(files)]() mutable {
            if (completion)
                completion(std::move(files));
        });
    });
}

}
