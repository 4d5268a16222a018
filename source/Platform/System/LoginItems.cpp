#include "Platform/System/LoginItems.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/UserFolders.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace platform::system {

using platform::foundation::PropertyList;

namespace {

constexpr std::string_view extension = ".desktop";

std::string trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Whether the desktop starts the entry: only the keys of the main group count, and
// Desktop Entry booleans are exactly "true" or "false".
std::optional<bool> isStarted(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    if (!stream)
        return std::nullopt;
    bool inMainGroup = false;
    bool hidden = false;
    bool enabled = true;
    std::string line;
    while (std::getline(stream, line)) {
        auto const text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        if (text.front() == '[') {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        auto const equals = text.find('=');
        if (!inMainGroup || equals == std::string::npos)
            continue;
        auto const key = trimmed(std::string_view(text).substr(0, equals));
        auto const value = trimmed(std::string_view(text).substr(equals + 1));
        if (key == "Hidden")
            hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            enabled = value != "false";
    }
    return !hidden && enabled;
}

// The identifier names a file in the folder: nothing that leaves it or hides it.
bool isPlainName(const std::string& identifier)
{
    return !identifier.empty() && identifier.front() != '.' && identifier.find('/') == std::string::npos
        && identifier.find('\0') == std::string::npos;
}

std::atomic<std::shared_ptr<LoginItems>>& replacement()
{
    static std::atomic<std::shared_ptr<LoginItems>> items;
    return items;
}

}

LoginItems::LoginItems(std::optional<std::filesystem::path> folder, std::optional<std::filesystem::path> program)
    : m_folder(std::move(folder))
    , m_program(std::move(program))
{
}

std::shared_ptr<LoginItems> LoginItems::make(std::optional<std::filesystem::path> folder, std::optional<std::filesystem::path> program)
{
    return std::shared_ptr<LoginItems>(new LoginItems(std::move(folder), std::move(program)));
}

std::shared_ptr<LoginItems> LoginItems::shared()
{
    if (auto replaced = replacement().load())
        return replaced;
    static auto const standard = make();
    return standard;
}

void LoginItems::setShared(std::shared_ptr<LoginItems> items)
{
    replacement().store(std::move(items));
}

std::filesystem::path LoginItems::folder() const
{
    if (m_folder)
        return *m_folder;
    return foundation::userFolder(foundation::UserFolder::config) / "autostart";
}

std::optional<std::vector<PropertyList::Dictionary>> LoginItems::jobs() const
{
    auto const directory = folder();
    std::error_code error;
    if (!std::filesystem::exists(directory, error))
        return error ? std::nullopt : std::optional(std::vector<PropertyList::Dictionary>());
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
        return std::nullopt;
    std::vector<PropertyList::Dictionary> jobs;
    for (auto const& entry : entries) {
        auto const name = entry.path().filename().string();
        if (name.size() <= extension.size() || !name.ends_with(extension))
            continue;
        auto const started = isStarted(entry.path());
        if (!started)
            continue;
        PropertyList::Dictionary job;
        job.set("Label", name.substr(0, name.size() - extension.size()));
        job.set("OnDemand", *started);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

bool LoginItems::setEnabled(bool enabled, const std::string& identifier) const
{
    if (!isPlainName(identifier))
        return false;
    auto const file = folder() / (identifier + std::string(extension));
    if (!enabled) {
        std::error_code error;
        std::filesystem::remove(file, error);
        return !error;
    }
    std::error_code error;
    auto const program = m_program ? *m_program : std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return false;
    auto const text = desktopEntry(program);
    std::string failure;
    return platform::foundation::AtomicFile::write(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), failure, 0644);
}

std::string LoginItems::desktopEntry(const std::filesystem::path& program)
{
    // Inside the quotes of an argument, `"`, `` ` ``, `$` and `\` are escaped, and `%`
    // (a field code) is doubled. The whole value is then escaped as a string value,
    // whose rules apply before the quoting rules when the desktop reads it.
    std::string quoted = "\"";
    for (char const character : program.string()) {
        if (character == '"' || character == '`' || character == '$' || character == '\\')
            quoted += '\\';
        if (character == '%')
            quoted += '%';
        quoted += character;
    }
    quoted += '"';
    std::string value;
    for (char const character : quoted) {
        switch (character) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += character;
        }
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavro 2\n"
           "Exec="
        + value
        + "\n"
          "X-GNOME-Autostart-enabled=true\n";
}

}
