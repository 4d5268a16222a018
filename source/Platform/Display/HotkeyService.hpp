#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::display {

struct HotkeyIdentifier {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    friend bool operator==(const HotkeyIdentifier&, const HotkeyIdentifier&) = default;
};

// Status codes of the hotkey service, in the numbering the system's hotkey errors
// carry.
namespace HotkeyStatus {
inline constexpr std::int32_t noErr = 0;
// The combination is taken, by this process or by another X client.
inline constexpr std::int32_t hotkeyExists = -9878;
// Not a combination that can be grabbed: unknown key code, a key without an X
// keycode, or bits outside the five modifier masks.
inline constexpr std::int32_t hotkeyInvalid = -9879;
// No X server, a lost connection, an unknown reference, or any other X error.
inline constexpr std::int32_t internalError = -9868;
}

// The system-wide hotkey service: registers key combinations (macOS key code and
// Carbon modifier masks) so that their presses reach this application whichever
// window has the focus, and calls the installed handlers with the identifier of
// the pressed registration. Handlers run on the main thread.
//
// `shared()` is the X11 service: each registration grabs the key on the root
// window with its modifiers, also with Num Lock and with Caps Lock added so that
// lock keys do not defeat it; presses are read on the main thread from the X
// connection. `makeFake()` keeps everything in memory, for tests.
// Main thread only.
class HotkeyService {
public:
    using Handler = std::function<void(HotkeyIdentifier)>;
    using Reference = std::uint64_t;

    static std::shared_ptr<HotkeyService> shared();
    static std::shared_ptr<HotkeyService> makeX11();

    virtual ~HotkeyService() = default;

    virtual std::int32_t registerHotkey(std::int64_t keyCode, std::int64_t modifiers, HotkeyIdentifier identifier,
        Reference& reference)
        = 0;
    virtual std::int32_t unregisterHotkey(Reference reference) = 0;
    virtual std::int32_t installHandler(Handler handler, Reference& reference) = 0;
    virtual std::int32_t removeHandler(Reference reference) = 0;

    // The next registration id of this service, counting from 0; absent once all
    // 2^32 - 1 ids are used up.
    std::optional<std::uint32_t> takeIdentifier();

    // Whether the combination can be grabbed at all: a key of the key table with an
    // X keycode, modifiers only from the five masks.
    static bool isValidHotkey(std::int64_t keyCode, std::int64_t modifiers);

private:
    std::uint32_t m_nextIdentifier = 0;
};

// The in-memory service: registrations, handlers and presses without any server.
class FakeHotkeyService : public HotkeyService {
public:
    static std::shared_ptr<FakeHotkeyService> make();

    std::int32_t registerHotkey(std::int64_t keyCode, std::int64_t modifiers, HotkeyIdentifier identifier,
        Reference& reference) override;
    std::int32_t unregisterHotkey(Reference reference) override;
    std::int32_t installHandler(Handler handler, Reference& reference) override;
    std::int32_t removeHandler(Reference reference) override;

    // Another program owns the combination from now on.
    void takeByAnotherProgram(std::int64_t keyCode, std::int64_t modifiers);
    void releaseByAnotherProgram(std::int64_t keyCode, std::int64_t modifiers);
    // The next call of that kind fails with `status`.
    void failNextRegistration(std::int32_t status) { m_failRegistration = status; }
    void failNextUnregistration(std::int32_t status) { m_failUnregistration = status; }
    void failNextHandlerInstallation(std::int32_t status) { m_failInstall = status; }
    void failNextHandlerRemoval(std::int32_t status) { m_failRemove = status; }

    // A press of the combination: every installed handler gets the identifier of
    // its registration, if there is one. Returns whether one was registered.
    bool press(std::int64_t keyCode, std::int64_t modifiers);

    bool isRegistered(std::int64_t keyCode, std::int64_t modifiers) const;
    std::size_t registrationCount() const;
    std::size_t handlerCount() const;

private:
    struct Registration {
        Reference reference;
        std::int64_t keyCode;
        std::int64_t modifiers;
        HotkeyIdentifier identifier;
    };
    struct InstalledHandler {
        Reference reference;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Registration> m_registrations;
    std::vector<InstalledHandler> m_handlers;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_takenElsewhere;
    Reference m_nextReference = 1;
    std::optional<std::int32_t> m_failRegistration;
    std::optional<std::int32_t> m_failUnregistration;
    std::optional<std::int32_t> m_failInstall;
    std::optional<std::int32_t> m_failRemove;
};

}
