#include "Tavro/Intel/Intel.Device.hpp"

#include "../Application/PreferencesTestSupport.hpp"
#include "Platform/Display/Screen.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <cmath>
#include <fstream>
#include <variant>

#include <unistd.h>

namespace { namespace TAVRO_TEST_FILE {

namespace fs = std::filesystem;
using TavroDevice = tavro::Device;
using DeviceError = tavro::Device::Error;

class Device : public tavro::test::PreferencesTest {
protected:
    void write(const fs::path& relative, const std::string& text) const
    {
        auto const file = fs::path(root.path()) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    std::shared_ptr<TavroDevice> device(platform::system::HostFacts::VolumeQuery volumeQuery = nullptr) const
    {
        return TavroDevice::make(root.path(), std::move(volumeQuery));
    }

    template<typename Call>
    static std::optional<DeviceError> errorOf(Call&& call)
    {
        try {
            call();
        } catch (const DeviceError& error) {
            return error;
        }
        return std::nullopt;
    }

    // A /proc/<pid>/task/<tid>/stat line; the name holds what trips naive parsers.
    static std::string statLine(long user, long system, long start)
    {
        return "4242 (a (b) c) R 1 2 3 4 5 6 7 8 9 10 " + std::to_string(user) + " " + std::to_string(system)
            + " 0 0 20 0 2 0 " + std::to_string(start) + " 1000 200 18446744073709551615\n";
    }

    static std::size_t openDescriptors()
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }

    support::TemporaryDirectory root;
};

TEST_F(Device, ProcessorAndMemoryFromTheKernelFiles)
{
    write("proc/stat", "cpu 100 50 50 800 0 0 0\ncpu0 100 50 50 800 0 0 0\nintr 1 2 3\n");
    write("proc/meminfo", "MemTotal:       32000000 kB\nMemFree:            4000 kB\nMemAvailable:   9000 kB\nInactive:          12000 kB\nInactive(anon):   1 kB\n");
    write("proc/self/status", "Name:\ttavro\nRssAnon:\t     100 kB\nRssFile:\t 9999 kB\nVmSwap:\t      20 kB\n");
    auto const facts = device();
    EXPECT_DOUBLE_EQ(facts->cpu.hostUsage(), 0.2);
    EXPECT_EQ(facts->memory.hostFree(), 16384000.0);
    EXPECT_EQ(facts->memory.hostTotal(), 32000000.0 * 1024);
    EXPECT_EQ(facts->memory.taskUsage(), 120.0 * 1024);

    write("proc/stat", "cpu  10 0 10 60 10 5 5 0 0 0\n");
    EXPECT_DOUBLE_EQ(facts->cpu.hostUsage(), 30.0 / 100.0);
}

TEST_F(Device, ProcessUsageSumsEveryThreadOverItsLife)
{
    auto const ticks = platform::system::HostFacts::clockTicks();
    write("proc/uptime", "100.00 350.00\n");
    // Both threads busy for their whole lives: one since 50 s, one since 90 s.
    write("proc/self/task/4242/stat", statLine(30 * ticks, 20 * ticks, 50 * ticks));
    write("proc/self/task/4243/stat", statLine(10 * ticks, 0, 90 * ticks));
    auto const facts = device();
    EXPECT_NEAR(facts->cpu.taskUsage(), 2.0, 1e-9);

    // A thread that ended after the listing is skipped.
    fs::create_directories(fs::path(root.path()) / "proc/self/task/4244");
    EXPECT_NEAR(facts->cpu.taskUsage(), 2.0, 1e-9);

    // Any other failure fails the whole fact.
    fs::create_directories(fs::path(root.path()) / "proc/self/task/4245/stat");
    auto const error = errorOf([&] { facts->cpu.taskUsage(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, DeviceError::kernel(EISDIR));
    EXPECT_EQ(error->description(), "Is a directory");
}

TEST_F(Device, UnreadableFilesAreKernelErrors)
{
    auto const facts = device();
    struct Case {
        const char* name;
        std::function<void()> call;
        int code;
    };
    Case const cases[] = {
        { "cpu name", [&] { facts->cpu.name(); }, ENOENT },
        { "task usage", [&] { facts->cpu.taskUsage(); }, ENOENT },
        { "host usage", [&] { facts->cpu.hostUsage(); }, ENOENT },
        { "task memory", [&] { facts->memory.taskUsage(); }, ENOENT },
        { "free memory", [&] { facts->memory.hostFree(); }, ENOENT },
    };
    for (auto const& entry : cases)
        EXPECT_EQ(errorOf(entry.call), DeviceError::kernel(entry.code)) << entry.name;
    // Installed memory cannot fail: the system's page count answers.
    EXPECT_EQ(facts->memory.hostTotal(), double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGESIZE)));
}

TEST_F(Device, ErrorTexts)
{
    EXPECT_EQ(DeviceError::kernel(99999).description(), "Unknown error with 99999 code.");
    EXPECT_EQ(DeviceError::kernel(ENOENT).description(), "No such file or directory");
    EXPECT_EQ(DeviceError::power("Cannot copy power sources info.").description(), "Cannot copy power sources info.");
    EXPECT_EQ(DeviceError::storage("x").code(), 3);
    EXPECT_NE(DeviceError::display("x"), DeviceError::power("x"));
}

TEST_F(Device, SystemNamesTheMachine)
{
    auto const facts = device();
    EXPECT_EQ(facts->system.model(), "Unknown");
    write("proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4") + '\0');
    EXPECT_EQ(facts->system.model(), "Raspberry Pi 4 Model B Rev 1.4");
    write("sys/devices/virtual/dmi/id/product_name", "\xEF\xBB\xBF" "ThinkPad X1 Carbon \t\n");
    EXPECT_EQ(facts->system.model(), "ThinkPad X1 Carbon ");

    EXPECT_EQ(facts->system.version(), "Linux (" + platform::system::HostFacts::kernelRelease() + ")");
    write("usr/lib/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    EXPECT_EQ(facts->system.version(), "Debian GNU/Linux 12 (bookworm) (" + platform::system::HostFacts::kernelRelease() + ")");
}

TEST_F(Device, ProcessorNameAndConfiguredCores)
{
    write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7  CPU @ 2.60GHz \n\nprocessor\t: 1\nmodel name\t: other\n");
    for (auto const* folder : { "cpu0", "cpu1", "cpu2", "cpu3", "cpufreq", "cpuidle" })
        fs::create_directories(fs::path(root.path()) / "sys/devices/system/cpu" / folder);
    EXPECT_EQ(device()->cpu.name(), "Intel(R) Core(TM) i7  CPU @ 2.60GHz  (4 cores)");

    write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\n");
    EXPECT_EQ(device()->cpu.name(), "BCM2835 (4 cores)");
}

TEST_F(Device, StorageOfTheOutputDirectoryElseTheHomeFolder)
{
    std::vector<fs::path> asked;
    auto const facts = device([&](const fs::path& path) {
        asked.push_back(path);
        return platform::system::Volume { 1000, 250, 4096 };
    });
    EXPECT_EQ(facts->storage.hostFree(), 250.0 * 4096);
    EXPECT_EQ(facts->storage.hostTotal(), 1000.0 * 4096);
    tavro::Preferences::general().outputDirectoryPath->set("~/Movies");
    facts->storage.hostFree();
    tavro::Preferences::general().outputDirectoryPath->set("/mnt/exports");
    facts->storage.hostTotal();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], fs::path(std::getenv("HOME")));
    EXPECT_EQ(asked[2], fs::path(std::getenv("HOME")) / "Movies");
    EXPECT_EQ(asked[3], fs::path("/mnt/exports"));

    auto const unsized = device([](const fs::path&) { return platform::system::Volume { 1000, 250, 0 }; });
    EXPECT_EQ(errorOf([&] { unsized->storage.hostFree(); }), DeviceError::storage("Cannot get free host storage\u2026"));
    EXPECT_EQ(errorOf([&] { unsized->storage.hostTotal(); }), DeviceError::storage("Cannot get total host storage\u2026"));
}

TEST_F(Device, StorageOfARealFolder)
{
    auto const facts = TavroDevice::make("/");
    auto const space = fs::space(std::getenv("HOME"));
    EXPECT_NEAR(facts->storage.hostTotal(), double(space.capacity), double(space.capacity) * 0.01);
    EXPECT_NEAR(facts->storage.hostFree(), double(space.available), double(space.capacity) * 0.01);

    // A vanished output directory is the system's error, unchanged.
    tavro::Preferences::general().outputDirectoryPath->set(std::string(root.path()) + "/deleted");
    try {
        facts->storage.hostFree();
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST_F(Device, RealMachine)
{
    auto const facts = TavroDevice::make("/");
    EXPECT_EQ(facts->memory.hostTotal(), double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGESIZE)));
    auto const name = facts->cpu.name();
    EXPECT_TRUE(name.ends_with(" (" + std::to_string(::sysconf(_SC_NPROCESSORS_CONF)) + " cores)")) << name;
    auto const usage = facts->cpu.taskUsage();
    EXPECT_TRUE(std::isfinite(usage) && usage >= 0) << usage;
    auto const host = facts->cpu.hostUsage();
    EXPECT_TRUE(host >= 0 && host <= 1) << host;
    EXPECT_GT(facts->memory.taskUsage(), 0);
    EXPECT_GT(facts->memory.hostFree(), 0);
}

TEST_F(Device, PowerSources)
{
    auto const facts = device();
    // No folder at all: no power sources, and no error.
    EXPECT_TRUE(facts->power.devices().empty());
    write("sys/class/power_supply", "not a folder");
    EXPECT_EQ(errorOf([&] { facts->power.devices(); }), DeviceError::power("Cannot copy power sources info."));
    fs::remove(fs::path(root.path()) / "sys/class/power_supply");

    auto source = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> files) {
        fs::create_directories(fs::path(root.path()) / "sys/class/power_supply" / name);
        for (auto const& [file, text] : files)
            write(fs::path("sys/class/power_supply") / name / file, text + "\n");
    };
    source("AC", { { "type", "Mains" }, { "online", "1" } });
    EXPECT_TRUE(facts->power.devices().empty());
    source("BAT0", { { "type", "Battery" }, { "status", "Charging" }, { "energy_now", "50" }, { "energy_full", "100" } });
    source("BAT1", { { "type", "Battery" }, { "status", "Full" }, { "model_name", "DELL 1234" }, { "charge_now", "3000" }, { "charge_full", "4000" } });
    source("BAT2", { { "type", "Battery" }, { "energy_now", "50" }, { "energy_full", "100" } });
    source("BAT3", { { "type", "Battery" }, { "status", "Discharging" }, { "energy_now", "50" }, { "energy_full", "0" } });
    source("ups", { { "type", "UPS" }, { "status", "Discharging" }, { "capacity", "87" } });
    source("BAT4", { { "type", "Battery" }, { "status", "Discharging" } });

    std::vector<std::string> texts;
    for (auto const& entry : facts->power.devices())
        texts.push_back(entry.description());
    EXPECT_EQ(texts, (std::vector<std::string> {
        "<\"BAT0\" capacity: 50%, charging: true, charged: false>",
        "<\"DELL 1234\" capacity: 75%, charging: false, charged: true>",
        "<\"BAT3\" capacity: inf%, charging: false, charged: false>",
        "<\"ups\" capacity: 87%, charging: false, charged: false>",
    }));

    // A source that is not a readable folder fails the list.
    write("sys/class/power_supply/BAT9", "not a folder");
    EXPECT_EQ(errorOf([&] { facts->power.devices(); }), DeviceError::power("Cannot get power source description."));
}

TEST_F(Device, GraphicsProcessors)
{
    auto const facts = device();
    EXPECT_TRUE(facts->gpu.devices().empty());
    auto card = [&](const std::string& name, const std::string& vendor, const std::string& device, const std::string& driver) {
        auto const folder = fs::path("sys/class/drm") / name / "device";
        write(folder / "vendor", vendor + "\n");
        write(folder / "device", device + "\n");
        fs::create_directories(fs::path(root.path()) / "sys/bus/pci/drivers" / driver);
        fs::create_directory_symlink("../../../../bus/pci/drivers/" + driver, fs::path(root.path()) / folder / "driver");
    };
    card("card0", "0x8086", "0x3e9b", "i915");
    fs::create_directories(fs::path(root.path()) / "sys/class/drm/card0-HDMI-A-1");
    card("card1", "0x1af4", "0x1050", "virtio-pci");
    card("card10", "0x10de", "0x1c82", "nouveau");

    auto names = [&] {
        std::vector<std::string> found;
        for (auto const& entry : facts->gpu.devices())
            found.push_back(entry.description());
        return found;
    };
    EXPECT_EQ(names(), (std::vector<std::string> { "i915 [8086:3e9b]", "virtio-pci [1af4:1050]", "nouveau [10de:1c82]" }));

    write("usr/share/hwdata/pci.ids",
        "# comment\n"
        "1af4  Red Hat, Inc.\n"
        "\t1050  Virtio 1.0 GPU\n"
        "\t\t1af4 1100  QEMU\n"
        "8086  Intel Corporation\n"
        "\t3e9b  CoffeeLake-H GT2 [UHD Graphics 630]\n");
    EXPECT_EQ(names(), (std::vector<std::string> {
        "Intel Corporation CoffeeLake-H GT2 [UHD Graphics 630]",
        "Red Hat, Inc. Virtio 1.0 GPU",
        "nouveau [10de:1c82]",
    }));
}

TEST_F(Device, DisplaysOfTheScreenSource)
{
    using platform::display::FakeScreenSource;
    auto const source = FakeScreenSource::make({
        { "eDP-1", { { 0, 0 }, { 1440, 900 } }, 2.0, 59.94, true },
        { "HDMI-1", { { 1440, 0 }, { 1440, 900 } }, 1.0, std::nullopt, false },
    });
    auto const facts = TavroDevice::make(root.path(), nullptr, source);
    auto const displays = facts->display.devices();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].frame.origin.x, 0.0);
    EXPECT_EQ(displays[1].frame.origin.x, 1440.0);
    EXPECT_EQ(displays[0].bounds, displays[1].bounds);
    EXPECT_EQ(displays[0].description(),
        "<\"eDP-1\" main: true, scale: 2.0, frame: (0.0, 0.0, 1440.0, 900.0), bounds: (0.0, 0.0, 1440.0, 900.0), "
        "color space: \"unknown\", refresh rate: \"60.0 Hz\">");
    EXPECT_EQ(displays[1].description(),
        "<\"HDMI-1\" main: false, scale: 1.0, frame: (1440.0, 0.0, 1440.0, 900.0), bounds: (0.0, 0.0, 1440.0, 900.0), "
        "color space: \"unknown\", refresh rate: \"unknown Hz\">");
}

TEST_F(Device, NoDescriptorOutlivesAFact)
{
    auto const ticks = platform::system::HostFacts::clockTicks();
    write("proc/uptime", "100.00 350.00\n");
    write("proc/self/task/1/stat", statLine(ticks, ticks, ticks));
    write("proc/stat", "cpu 100 50 50 800 0 0 0\n");
    write("proc/meminfo", "MemTotal: 8 kB\nMemFree: 4 kB\nInactive: 2 kB\n");
    write("proc/self/status", "RssAnon: 1 kB\nVmSwap: 0 kB\n");
    write("proc/cpuinfo", "model name\t: Test\n");
    write("sys/class/power_supply/BAT0/type", "Battery\n");
    write("sys/class/power_supply/BAT0/status", "Full\n");
    write("sys/class/power_supply/BAT0/capacity", "100\n");
    write("sys/class/drm/card0/device/vendor", "0x8086\n");
    write("sys/class/drm/card0/device/device", "0x3e9b\n");
    write("usr/share/misc/pci.ids", "8086  Intel Corporation\n\t3e9b  UHD\n");
    auto const facts = device([](const fs::path&) { return platform::system::Volume { 1, 1, 1 }; });
    auto const before = openDescriptors();
    for (int round = 0; round < 10000; ++round) {
        facts->system.model();
        facts->system.version();
        facts->cpu.name();
        facts->cpu.taskUsage();
        facts->cpu.hostUsage();
        facts->memory.taskUsage();
        facts->memory.hostFree();
        facts->memory.hostTotal();
        facts->storage.hostFree();
        facts->gpu.devices();
        facts->power.devices();
        errorOf([&] { facts->cpu.taskUsage(); });
    }
    // A descriptor kept by any fact adds 10,000; what other tests' threads open or
    // close meanwhile stays within a few.
    EXPECT_LT(openDescriptors(), before + 100);
}

}}
