#include "Tavro/Intel/Intel.Device.hpp"

#include "Platform/Display/Screen.hpp"
#include "Sturdel/Description.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace tavro {

using platform::system::HostFacts;

namespace {

// Runs a read of the kernel's files, turning its errno into a kernel error.
template<typename Read>
auto kernelRead(Read&& read)
{
    try {
        return std::forward<Read>(read)();
    } catch (const std::system_error& error) {
        throw Device::Error::kernel(error.code().value());
    }
}

std::string_view trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t index = 0;
    while (index < text.size()) {
        auto const start = text.find_first_not_of(" \t\n", index);
        if (start == std::string_view::npos)
            break;
        auto const end = std::min(text.find_first_of(" \t\n", start), text.size());
        found.push_back(text.substr(start, end - start));
        index = end;
    }
    return found;
}

template<typename Number>
std::optional<Number> number(std::string_view text)
{
    Number value {};
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The value of "Key:   123 kB" lines (/proc/meminfo, /proc/self/status), in bytes.
std::optional<double> kilobytes(std::string_view text, std::string_view key)
{
    std::size_t index = 0;
    while (index < text.size()) {
        auto const end = std::min(text.find('\n', index), text.size());
        auto const line = text.substr(index, end - index);
        index = end + 1;
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':')
            continue;
        auto const parts = words(line.substr(key.size() + 1));
        if (parts.empty())
            return std::nullopt;
        auto const value = number<std::uint64_t>(parts[0]);
        if (!value)
            return std::nullopt;
        return static_cast<double>(*value) * 1024.0;
    }
    return std::nullopt;
}

double requiredKilobytes(std::string_view text, std::string_view key)
{
    auto const value = kilobytes(text, key);
    if (!value)
        throw Device::Error::kernel(ENODATA);
    return *value;
}

// Unicode general categories Cc and Cf.
bool isControlOrFormat(char32_t point)
{
    if (point < 0x20 || (point >= 0x7F && point <= 0x9F))
        return true;
    static constexpr std::pair<char32_t, char32_t> format[] = {
        { 0xAD, 0xAD }, { 0x600, 0x605 }, { 0x61C, 0x61C }, { 0x6DD, 0x6DD }, { 0x70F, 0x70F }, { 0x890, 0x891 },
        { 0x8E2, 0x8E2 }, { 0x180E, 0x180E }, { 0x200B, 0x200F }, { 0x202A, 0x202E }, { 0x2060, 0x2064 },
        { 0x2066, 0x206F }, { 0xFEFF, 0xFEFF }, { 0xFFF9, 0xFFFB }, { 0x110BD, 0x110BD }, { 0x110CD, 0x110CD },
        { 0x13430, 0x1343F }, { 0x1BCA0, 0x1BCA3 }, { 0x1D173, 0x1D17A }, { 0xE0001, 0xE0001 }, { 0xE0020, 0xE007F },
    };
    return std::any_of(std::begin(format), std::end(format),
        [&](const auto& range) { return point >= range.first && point <= range.second; });
}

// The code points of UTF-8 text with their byte offsets; a malformed byte stands
// for itself as U+FFFD, which is never trimmed.
std::vector<std::pair<std::size_t, char32_t>> codePoints(std::string_view text)
{
    std::vector<std::pair<std::size_t, char32_t>> points;
    std::size_t index = 0;
    while (index < text.size()) {
        auto const lead = static_cast<unsigned char>(text[index]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && index + length <= text.size();
        for (std::size_t next = 1; valid && next < length; ++next) {
            auto const byte = static_cast<unsigned char>(text[index + next]);
            valid = (byte & 0xC0) == 0x80;
            point = point << 6 | (byte & 0x3F);
        }
        if (!valid) {
            points.emplace_back(index, 0xFFFD);
            ++index;
            continue;
        }
        points.emplace_back(index, point);
        index += length;
    }
    return points;
}

std::string trimmingControls(std::string_view text)
{
    auto const points = codePoints(text);
    std::size_t first = 0;
    while (first < points.size() && isControlOrFormat(points[first].second))
        ++first;
    std::size_t last = points.size();
    while (last > first && isControlOrFormat(points[last - 1].second))
        --last;
    if (first == last)
        return {};
    auto const start = points[first].first;
    auto const end = last < points.size() ? points[last].first : text.size();
    return std::string(text.substr(start, end - start));
}

std::optional<std::string> readOptional(const HostFacts& facts, const std::filesystem::path& relative)
{
    try {
        return facts.read(relative);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::string rectangle(const petrin::Rect& rect)
{
    return "(" + sturdel::describe(rect.origin.x) + ", " + sturdel::describe(rect.origin.y) + ", "
        + sturdel::describe(rect.size.width) + ", " + sturdel::describe(rect.size.height) + ")";
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

std::filesystem::path homeFolder()
{
    if (auto const home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (auto const entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

}

std::string Device::Error::description() const
{
    if (m_kind != Kind::kernel)
        return m_reason;
    auto const text = ::strerrordesc_np(m_code);
    if (!text || !std::all_of(text, text + std::strlen(text), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return "Unknown error with " + std::to_string(m_code) + " code.";
    return text;
}

Device::Device(Facts facts, std::shared_ptr<platform::display::ScreenSource> screenSource)
    : system(facts)
    , cpu(facts)
    , gpu(facts)
    , memory(facts)
    , storage(facts)
    , display(std::move(screenSource))
    , power(facts)
{
}

std::shared_ptr<Device> Device::shared()
{
    static auto const device = make("/");
    return device;
}

std::shared_ptr<Device> Device::make(std::filesystem::path root, HostFacts::VolumeQuery volumeQuery,
    std::shared_ptr<platform::display::ScreenSource> screenSource)
{
    return std::shared_ptr<Device>(
        new Device(HostFacts::make(std::move(root), std::move(volumeQuery)), std::move(screenSource)));
}

// MARK: System

std::string Device::System::model() const
{
    for (auto const* file : { "sys/devices/virtual/dmi/id/product_name", "proc/device-tree/model" }) {
        if (auto const text = readOptional(*m_facts, file)) {
            auto model = trimmingControls(*text);
            if (!model.empty())
                return model;
        }
    }
    return "Unknown";
}

std::string Device::System::version() const
{
    std::string name = "Linux";
    for (auto const* file : { "etc/os-release", "usr/lib/os-release" }) {
        auto const text = readOptional(*m_facts, file);
        if (!text)
            continue;
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.starts_with("PRETTY_NAME="))
                continue;
            auto value = std::string(trimmed(std::string_view(line).substr(12)));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty())
                name = value;
        }
        break;
    }
    return name + " (" + HostFacts::kernelRelease() + ")";
}

// MARK: CPU

std::string Device::CPU::name() const
{
    auto const text = kernelRead([&] { return m_facts->read("proc/cpuinfo"); });
    std::optional<std::string> found[3];
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto const colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        auto const key = trimmed(std::string_view(line).substr(0, colon));
        auto value = std::string_view(line).substr(colon + 1);
        if (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        int const slot = key == "model name" ? 0 : key == "Hardware" ? 1 : key == "Processor" ? 2 : -1;
        if (slot >= 0 && !found[slot])
            found[slot] = std::string(value);
    }
    std::string brand = "Unknown";
    for (auto const& candidate : found) {
        if (candidate) {
            brand = *candidate;
            break;
        }
    }

    long processors = 0;
    try {
        for (auto const& entry : m_facts->list("sys/devices/system/cpu")) {
            if (entry.size() > 3 && entry.starts_with("cpu") && number<long>(std::string_view(entry).substr(3)))
                ++processors;
        }
    } catch (const std::system_error&) {
        processors = 0;
    }
    if (processors == 0)
        processors = std::max(::sysconf(_SC_NPROCESSORS_CONF), 1L);
    return brand + " (" + std::to_string(processors) + " cores)";
}

double Device::CPU::taskUsage() const
{
    auto const ticks = static_cast<double>(HostFacts::clockTicks());
    auto const threads = kernelRead([&] { return m_facts->list("proc/self/task"); });
    auto const uptimeText = kernelRead([&] { return m_facts->read("proc/uptime"); });
    auto const uptimeWords = words(uptimeText);
    auto const uptime = uptimeWords.empty() ? std::nullopt : number<double>(uptimeWords[0]);
    if (!uptime)
        throw Error::kernel(EINVAL);
    double const now = *uptime * ticks;

    double usage = 0;
    for (auto const& thread : threads) {
        std::string stat;
        try {
            stat = m_facts->readOnce("proc/self/task/" + thread + "/stat");
        } catch (const std::system_error& error) {
            // A thread that ended after the listing uses nothing any more.
            if (error.code().value() == ENOENT || error.code().value() == ESRCH)
                continue;
            throw Error::kernel(error.code().value());
        }
        // The name in parentheses may hold blanks and parentheses; the fields follow the last ')'.
        auto const close = stat.rfind(')');
        if (close == std::string::npos)
            throw Error::kernel(EINVAL);
        auto const fields = words(std::string_view(stat).substr(close + 1));
        if (fields.size() < 20)
            throw Error::kernel(EINVAL);
        auto const user = number<std::uint64_t>(fields[11]);
        auto const system = number<std::uint64_t>(fields[12]);
        auto const start = number<std::uint64_t>(fields[19]);
        if (!user || !system || !start)
            throw Error::kernel(EINVAL);
        double const life = now - static_cast<double>(*start);
        if (life > 0)
            usage += static_cast<double>(*user + *system) / life;
    }
    return usage;
}

double Device::CPU::hostUsage() const
{
    auto const text = kernelRead([&] { return m_facts->read("proc/stat"); });
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto const fields = words(line);
        if (fields.empty() || fields[0] != "cpu")
            continue;
        double counters[7] = {};
        for (std::size_t index = 0; index < 7 && index + 1 < fields.size(); ++index) {
            auto const value = number<std::uint64_t>(fields[index + 1]);
            if (!value)
                throw Error::kernel(EINVAL);
            counters[index] = static_cast<double>(*value);
        }
        // user nice system idle iowait irq softirq
        double const busy = counters[0] + counters[1] + counters[2] + counters[5] + counters[6];
        double const idle = counters[3] + counters[4];
        return busy + idle > 0 ? busy / (busy + idle) : 0.0;
    }
    throw Error::kernel(ENODATA);
}

// MARK: Memory

double Device::Memory::taskUsage() const
{
    auto const text = kernelRead([&] { return m_facts->read("proc/self/status"); });
    return requiredKilobytes(text, "RssAnon") + requiredKilobytes(text, "VmSwap");
}

double Device::Memory::hostFree() const
{
    auto const text = kernelRead([&] { return m_facts->read("proc/meminfo"); });
    return requiredKilobytes(text, "MemFree") + requiredKilobytes(text, "Inactive");
}

double Device::Memory::hostTotal() const
{
    if (auto const text = readOptional(*m_facts, "proc/meminfo")) {
        if (auto const total = kilobytes(*text, "MemTotal"))
            return *total;
    }
    return static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// MARK: Storage

std::filesystem::path Device::Storage::folder() const
{
    auto const stored = Preferences::general().outputDirectoryPath->get();
    if (!stored || stored->empty())
        return homeFolder();
    // Stored with the home folder written as "~".
    if (*stored == "~")
        return homeFolder();
    if (stored->starts_with("~/"))
        return homeFolder() / stored->substr(2);
    return *stored;
}

double Device::Storage::hostFree() const
{
    auto const volume = m_facts->volume(folder());
    if (volume.fragmentSize == 0)
        throw Error::storage("Cannot get free host storage\u2026");
    return static_cast<double>(volume.availableBlocks) * static_cast<double>(volume.fragmentSize);
}

double Device::Storage::hostTotal() const
{
    auto const volume = m_facts->volume(folder());
    if (volume.fragmentSize == 0)
        throw Error::storage("Cannot get total host storage\u2026");
    return static_cast<double>(volume.blocks) * static_cast<double>(volume.fragmentSize);
}

// MARK: GPU

std::vector<Device::GPU::Device> Device::GPU::devices() const
{
    std::vector<std::pair<long, std::string>> cards;
    try {
        for (auto const& entry : m_facts->list("sys/class/drm")) {
            if (!entry.starts_with("card"))
                continue;
            // Connectors ("card0-HDMI-A-1") are not numbers after "card".
            if (auto const index = number<long>(std::string_view(entry).substr(4)))
                cards.emplace_back(*index, entry);
        }
    } catch (const std::system_error&) {
        return {};
    }
    std::sort(cards.begin(), cards.end());
    std::vector<Device> devices;
    for (auto const& card : cards)
        devices.push_back(Device { cardName(card.second) });
    return devices;
}

std::string Device::GPU::cardName(const std::string& card) const
{
    auto const folder = std::filesystem::path("sys/class/drm") / card / "device";
    auto hexadecimal = [&](const char* file) -> std::optional<std::string> {
        auto const text = readOptional(*m_facts, folder / file);
        if (!text)
            return std::nullopt;
        std::string value(trimmed(*text));
        if (value.starts_with("0x"))
            value = value.substr(2);
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
        if (value.size() != 4)
            return std::nullopt;
        return value;
    };
    auto const vendor = hexadecimal("vendor");
    auto const device = hexadecimal("device");
    std::string driver;
    try {
        driver = m_facts->linkTarget(folder / "driver");
    } catch (const std::system_error&) {
    }

    if (vendor && device) {
        for (auto const* file : { "usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids" }) {
            std::ifstream ids(m_facts->path(file));
            if (!ids)
                continue;
            std::optional<std::string> vendorName;
            std::string line;
            while (std::getline(ids, line)) {
                if (line.empty() || line.front() == '#')
                    continue;
                if (!vendorName) {
                    if (line.size() > 6 && line.compare(0, 4, *vendor) == 0 && line.compare(4, 2, "  ") == 0)
                        vendorName = line.substr(6);
                    continue;
                }
                if (line.front() != '\t')
                    break; // The next vendor: the device is not listed.
                if (line.size() > 7 && line[1] != '\t' && line.compare(1, 4, *device) == 0 && line.compare(5, 2, "  ") == 0)
                    return *vendorName + " " + line.substr(7);
            }
            break;
        }
        if (!driver.empty())
            return driver + " [" + *vendor + ":" + *device + "]";
    }
    return driver.empty() ? card : driver;
}

// MARK: Display

std::string Device::Display::Device::description() const
{
    return "<\"" + name + "\" main: " + flag(isMain) + ", scale: " + sturdel::describe(scale) + ", frame: " + rectangle(frame)
        + ", bounds: " + rectangle(bounds) + ", color space: \"" + colorSpace + "\", refresh rate: \"" + refreshRate + "\">";
}

std::vector<Device::Display::Device> Device::Display::devices() const
{
    auto const source = m_source ? m_source : platform::display::ScreenSource::current();
    std::vector<Device> devices;
    if (!source)
        return devices;
    auto const main = source->mainScreen();
    for (auto const& screen : source->screens()) {
        auto const frame = screen->frame();
        Device device;
        device.name = screen->name();
        device.frame = petrin::Rect { { frame.origin.x, frame.origin.y }, { frame.size.width, frame.size.height } };
        device.scale = screen->backingScaleFactor();
        device.isMain = screen == main;
        // X11 keeps no colour space per screen.
        device.colorSpace = "unknown";
        device.bounds = petrin::Rect { {}, device.frame.size };
        auto const rate = vistrel::Screen::refreshRate(screen);
        device.refreshRate = (rate ? sturdel::describe(*rate) : std::string("unknown")) + " Hz";
        devices.push_back(std::move(device));
    }
    return devices;
}

// MARK: Power

std::string Device::Power::Device::description() const
{
    char percent[64];
    std::snprintf(percent, sizeof percent, "%.0f", capacity * 100);
    return "<\"" + name + "\" capacity: " + percent + "%, charging: " + flag(isCharging) + ", charged: " + flag(isCharged) + ">";
}

std::vector<Device::Power::Device> Device::Power::devices() const
{
    std::filesystem::path const folder = "sys/class/power_supply";
    std::vector<std::string> sources;
    try {
        sources = m_facts->list(folder);
    } catch (const platform::system::PartialListingError&) {
        throw Error::power("Cannot copy power sources list.");
    } catch (const std::system_error& error) {
        // A machine without power sources (a desktop, a container) has no such folder.
        if (error.code() == std::errc::no_such_file_or_directory)
            return {};
        throw Error::power("Cannot copy power sources info.");
    }

    std::vector<Device> devices;
    for (auto const& source : sources) {
        auto const path = folder / source;
        try {
            m_facts->list(path);
        } catch (const std::system_error&) {
            throw Error::power("Cannot get power source description.");
        }
        auto text = [&](const char* file) -> std::optional<std::string> {
            auto const value = readOptional(*m_facts, path / file);
            if (!value)
                return std::nullopt;
            return std::string(trimmed(*value));
        };
        auto real = [&](const char* file) -> std::optional<double> {
            auto const value = text(file);
            return value ? number<double>(*value) : std::nullopt;
        };
        auto const type = text("type");
        if (type != "Battery" && type != "UPS")
            continue;
        auto const status = text("status");
        if (!status)
            continue;
        std::optional<double> capacity;
        if (auto const now = real("energy_now"), full = real("energy_full"); now && full)
            capacity = *now / *full;
        else if (auto const now = real("charge_now"), full = real("charge_full"); now && full)
            capacity = *now / *full;
        else if (auto const percent = real("capacity"))
            capacity = *percent / 100;
        if (!capacity)
            continue;
        auto const model = text("model_name");
        devices.push_back(Device { model && !model->empty() ? *model : source, *capacity, *status == "Charging", *status == "Full" });
    }
    return devices;
}

}
