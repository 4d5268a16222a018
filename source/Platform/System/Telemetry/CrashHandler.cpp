#include "Platform/System/Telemetry/CrashHandler.hpp"

#include "Platform/System/Telemetry/CrashReport.pb-c.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <typeinfo>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform::system::crash {

namespace {

constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP };
constexpr std::size_t maximumModules = 512;
constexpr std::size_t maximumFrames = 128;
constexpr std::size_t nameLength = 256;
constexpr std::size_t buildIdLength = 64;
constexpr std::size_t exceptionTypeLength = 512;
constexpr std::size_t exceptionMessageLength = 1024;
constexpr std::size_t outputLength = 1 << 18;
constexpr std::size_t pathLength = 4096;

// Everything the handler writes to, made before any crash.
struct Reserved {
    Telemetry__CrashReport report;
    Telemetry__CrashReport__Module modules[maximumModules];
    Telemetry__CrashReport__Module* modulePointers[maximumModules];
    char moduleNames[maximumModules][nameLength];
    std::uint8_t buildIds[maximumModules][buildIdLength];
    std::size_t moduleCount = 0;
    Telemetry__CrashReport__Frame frames[maximumFrames];
    Telemetry__CrashReport__Frame* framePointers[maximumFrames];
    void* addresses[maximumFrames];
    char id[40];
    char appVersion[128];
    char exceptionType[exceptionTypeLength];
    char exceptionMessage[exceptionMessageLength];
    std::uint8_t output[outputLength];
    char pendingFolder[pathLength];
    char path[pathLength + 64];
};

Reserved* reserved = nullptr;
std::atomic<bool> handling { false };
std::once_flag installed;

void copy(char* target, std::size_t capacity, std::string_view text)
{
    auto const length = std::min(capacity - 1, text.size());
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Async-signal-safe decimal text; returns the end.
char* appendNumber(char* out, std::uint64_t value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        *out++ = digits[--count];
    return out;
}

char* appendText(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

std::int64_t realtimeMilliseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::string executableName()
{
    char buffer[pathLength];
    auto const count = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (count <= 0)
        return "unknown";
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(count))).filename().string();
}

int addModule(struct dl_phdr_info* info, std::size_t, void* data)
{
    auto& store = *static_cast<Reserved*>(data);
    if (store.moduleCount == maximumModules)
        return 1;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    std::size_t buildIdSize = 0;
    auto& module = store.modules[store.moduleCount];
    for (int index = 0; index < info->dlpi_phnum; ++index) {
        auto const& header = info->dlpi_phdr[index];
        if (header.p_type == PT_LOAD) {
            low = std::min<std::uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
            high = std::max<std::uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
        } else if (header.p_type == PT_NOTE && buildIdSize == 0) {
            auto const* note = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + header.p_vaddr);
            auto const* end = note + header.p_memsz;
            while (note + sizeof(ElfW(Nhdr)) <= end) {
                auto const* entry = reinterpret_cast<const ElfW(Nhdr)*>(note);
                auto const* name = note + sizeof(ElfW(Nhdr));
                auto const* description = name + ((entry->n_namesz + 3) & ~3u);
                if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                    buildIdSize = std::min<std::size_t>(entry->n_descsz, buildIdLength);
                    std::memcpy(store.buildIds[store.moduleCount], description, buildIdSize);
                    break;
                }
                note = description + ((entry->n_descsz + 3) & ~3u);
            }
        }
    }
    if (high <= low)
        return 0;
    std::string name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : executableName();
    // Only the file name leaves the machine, never the folders of the user.
    copy(store.moduleNames[store.moduleCount], nameLength, std::filesystem::path(name).filename().string());
    telemetry__crash_report__module__init(&module);
    module.name = store.moduleNames[store.moduleCount];
    module.load_address = low;
    module.size = high - low;
    module.build_id.data = store.buildIds[store.moduleCount];
    module.build_id.len = buildIdSize;
    store.modulePointers[store.moduleCount] = &module;
    ++store.moduleCount;
    return 0;
}

void writeReport(int signal, const siginfo_t* info)
{
    auto& store = *reserved;
    auto& report = store.report;
    report.crash_time_ms = realtimeMilliseconds();
    report.signal = signal;
    report.signal_code = info ? info->si_code : 0;
    report.fault_address = info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    report.thread_id = static_cast<std::int64_t>(::syscall(SYS_gettid));
    report.exception_type = store.exceptionType;
    report.exception_message = store.exceptionMessage;

    int const frameCount = ::backtrace(store.addresses, static_cast<int>(maximumFrames));
    for (int index = 0; index < frameCount; ++index) {
        auto& frame = store.frames[index];
        telemetry__crash_report__frame__init(&frame);
        auto const address = reinterpret_cast<std::uintptr_t>(store.addresses[index]);
        frame.address = address;
        frame.module_index = -1;
        for (std::size_t module = 0; module < store.moduleCount; ++module) {
            auto const base = store.modules[module].load_address;
            if (address >= base && address < base + store.modules[module].size) {
                frame.module_index = static_cast<std::int32_t>(module);
                frame.offset = address - base;
                break;
            }
        }
        store.framePointers[index] = &frame;
    }
    report.n_frames = static_cast<std::size_t>(frameCount > 0 ? frameCount : 0);
    report.frames = store.framePointers;

    if (telemetry__crash_report__get_packed_size(&report) > outputLength)
        return;
    auto const size = telemetry__crash_report__pack(&report, store.output);

    char* end = appendText(store.path, store.pendingFolder);
    *end++ = '/';
    end = appendNumber(end, static_cast<std::uint64_t>(report.crash_time_ms));
    *end++ = '-';
    end = appendNumber(end, static_cast<std::uint64_t>(::getpid()));
    end = appendText(end, ".crash");
    *end = '\0';
    int const file = ::open(store.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    std::size_t written = 0;
    while (written < size) {
        auto const count = ::write(file, store.output + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    ::close(file);
}

void restoreDefault(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void handleSignal(int signal, siginfo_t* info, void*)
{
    // A crash inside the handler, or in another thread at the same time, goes
    // straight to the default action.
    if (!handling.exchange(true))
        writeReport(signal, info);
    restoreDefault(signal);
    ::raise(signal);
}

[[noreturn]] void handleTerminate()
{
    if (reserved) {
        if (auto const exception = std::current_exception()) {
            std::string type = "unknown";
            if (auto const* info = abi::__cxa_current_exception_type()) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
                type = status == 0 && demangled ? demangled : info->name();
                std::free(demangled);
            }
            std::string message;
            try {
                std::rethrow_exception(exception);
            } catch (const std::exception& error) {
                message = error.what();
            } catch (...) {
            }
            copy(reserved->exceptionType, exceptionTypeLength, type);
            copy(reserved->exceptionMessage, exceptionMessageLength, abbreviatingHome(message));
        }
    }
    std::abort();
}

}

std::string abbreviatingHome(std::string text)
{
    auto const home = std::getenv("HOME");
    if (!home || std::strlen(home) < 2)
        return text;
    std::string const folder = home;
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 1))
        text.replace(at, folder.size(), "~");
    return text;
}

std::string makeUUID()
{
    std::uint8_t bytes[16] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: time and process still make it unique enough.
        auto const seed = static_cast<std::uint64_t>(nowMilliseconds()) ^ (static_cast<std::uint64_t>(::getpid()) << 40);
        std::memcpy(bytes, &seed, sizeof seed);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (int index = 0; index < 16; ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += hex[bytes[index] >> 4];
        text += hex[bytes[index] & 0x0F];
    }
    return text;
}

std::int64_t nowMilliseconds()
{
    return realtimeMilliseconds();
}

void install(const std::filesystem::path& pendingFolder, const std::string& appVersion)
{
    std::call_once(installed, [&] {
        // Kept for the life of the process: the handler may run at any moment.
        reserved = new Reserved();
        auto& store = *reserved;
        telemetry__crash_report__init(&store.report);
        copy(store.id, sizeof store.id, makeUUID());
        copy(store.appVersion, sizeof store.appVersion, appVersion);
        copy(store.pendingFolder, pathLength, pendingFolder.string());
        store.report.id = store.id;
        store.report.app_version = store.appVersion;
        store.report.process_start_ms = realtimeMilliseconds();
        ::dl_iterate_phdr(addModule, &store);
        store.report.n_modules = store.moduleCount;
        store.report.modules = store.modulePointers;
        // Loads the unwinder now: its first call may allocate.
        ::backtrace(store.addresses, 1);

        static constexpr std::size_t stackSize = 1 << 16;
        stack_t stack {};
        // Kept for the life of the process: the kernel is its only other holder.
        static auto* const alternateStack = new char[stackSize];
        stack.ss_sp = alternateStack;
        stack.ss_size = stackSize;
        ::sigaltstack(&stack, nullptr);
        for (int signal : crashSignals) {
            struct sigaction action {};
            action.sa_sigaction = handleSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
        std::set_terminate(handleTerminate);
    });
}

}
