#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/System/HostFacts.hpp"
#include "Sturdel/Error.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::display {
class ScreenSource;
}

namespace tavro {

// Facts of the machine for the telemetry, the crash reports and the diagnostics:
// model, system, processor, memory, storage, graphics, screens and power. Every
// answer is read afresh from the kernel's files at the call; nothing is sampled or
// cached. No state; any thread, also at the same time.
class Device {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { kernel = 0, display = 1, power = 2, storage = 3 };

        static Error kernel(int code) { return Error(Kind::kernel, code, {}); }
        static Error display(std::string reason) { return Error(Kind::display, 0, std::move(reason)); }
        static Error power(std::string reason) { return Error(Kind::power, 0, std::move(reason)); }
        static Error storage(std::string reason) { return Error(Kind::storage, 0, std::move(reason)); }

        Kind kind() const { return m_kind; }
        // The `errno` code of a kernel error.
        int errorCode() const { return m_code; }
        const std::string& reason() const { return m_reason; }
        friend bool operator==(const Error& a, const Error& b)
        {
            return a.m_kind == b.m_kind && a.m_code == b.m_code && a.m_reason == b.m_reason;
        }

        // The system's text for a kernel code (when it is ASCII), else the reason.
        std::string description() const override;
        std::string domain() const override { return "Device.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Error(Kind kind, int code, std::string reason)
            : m_kind(kind)
            , m_code(code)
            , m_reason(std::move(reason))
        {
        }

        Kind m_kind;
        int m_code;
        std::string m_reason;
    };

    using Facts = std::shared_ptr<const platform::system::HostFacts>;

    class System {
    public:
        // The machine's model (DMI product name, else the device tree's), else "Unknown".
        std::string model() const;
        // The distribution's pretty name and the kernel release: "Debian GNU/Linux 12 (bookworm) (6.1.0-13-amd64)".
        std::string version() const;

    private:
        friend class Device;
        explicit System(Facts facts) : m_facts(std::move(facts)) { }
        Facts m_facts;
    };

    class CPU {
    public:
        // "<model name> (<configured processors> cores)". Throws Error::kernel.
        std::string name() const;
        // Processors' worth of time this process's threads used, each averaged over its
        // own life (1.0 = one processor busy). Throws Error::kernel.
        double taskUsage() const;
        // The host's busy share since boot. Throws Error::kernel.
        double hostUsage() const;

    private:
        friend class Device;
        explicit CPU(Facts facts) : m_facts(std::move(facts)) { }
        Facts m_facts;
    };

    class Memory {
    public:
        // Anonymous resident plus swapped bytes of this process. Throws Error::kernel.
        double taskUsage() const;
        // Free plus inactive bytes of the host. Throws Error::kernel.
        double hostFree() const;
        // Installed bytes.
        double hostTotal() const;

    private:
        friend class Device;
        explicit Memory(Facts facts) : m_facts(std::move(facts)) { }
        Facts m_facts;
    };

    class Storage {
    public:
        // Of the volume of the stored output directory, else of the home folder.
        // Throws the volume query's std::system_error unchanged, or Error::storage.
        double hostFree() const;
        double hostTotal() const;

    private:
        friend class Device;
        explicit Storage(Facts facts) : m_facts(std::move(facts)) { }
        std::filesystem::path folder() const;
        Facts m_facts;
    };

    class GPU {
    public:
        struct Device {
            std::string name;
            std::string description() const { return name; }
            friend bool operator==(const Device&, const Device&) = default;
        };
        // One per DRM card, in card order.
        std::vector<Device> devices() const;

    private:
        friend class tavro::Device;
        explicit GPU(Facts facts) : m_facts(std::move(facts)) { }
        std::string cardName(const std::string& card) const;
        Facts m_facts;
    };

    class Display {
    public:
        struct Device {
            std::string name;
            petrin::Rect frame;
            double scale = 1;
            bool isMain = false;
            std::string colorSpace;
            petrin::Rect bounds;
            std::string refreshRate;
            std::string description() const;
            friend bool operator==(const Device&, const Device&) = default;
        };
        // One per screen of the screen source, in its order.
        std::vector<Device> devices() const;

    private:
        friend class tavro::Device;
        explicit Display(std::shared_ptr<platform::display::ScreenSource> source) : m_source(std::move(source)) { }
        // Null: the current source at each call.
        std::shared_ptr<platform::display::ScreenSource> m_source;
    };

    class Power {
    public:
        struct Device {
            std::string name;
            double capacity = 0;
            bool isCharging = false;
            bool isCharged = false;
            std::string description() const;
            friend bool operator==(const Device&, const Device&) = default;
        };
        // Batteries and UPSs, in name order; a source without a full description is
        // left out. Throws Error::power.
        std::vector<Device> devices() const;

    private:
        friend class tavro::Device;
        explicit Power(Facts facts) : m_facts(std::move(facts)) { }
        Facts m_facts;
    };

    // The machine's device, made once.
    static std::shared_ptr<Device> shared();
    // Over another root, volume query and screen source (tests).
    static std::shared_ptr<Device> make(std::filesystem::path root, platform::system::HostFacts::VolumeQuery volumeQuery = nullptr,
        std::shared_ptr<platform::display::ScreenSource> screenSource = nullptr);

    const System system;
    const CPU cpu;
    const GPU gpu;
    const Memory memory;
    const Storage storage;
    const Display display;
    const Power power;

private:
    Device(Facts facts, std::shared_ptr<platform::display::ScreenSource> screenSource);
};

}
