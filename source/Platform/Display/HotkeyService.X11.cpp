#include "Platform/Display/HotkeyService.hpp"

#include "Platform/Display/KeyCodes.hpp"
#include "Platform/Display/Modifiers.hpp"
#include "Platform/Display/XConnection.hpp"
#include "Platform/Foundation/MainQueue.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace platform::display {

namespace {

constexpr std::uint8_t badAccess = 10;
constexpr std::uint32_t numLockKeysym = 0xff7f;
// Only these state bits tell combinations apart; pointer buttons and the lock
// modifiers a registration does not name are ignored.
constexpr std::uint16_t coreModifierBits = 0xff;

class X11HotkeyService : public HotkeyService, public std::enable_shared_from_this<X11HotkeyService> {
public:
    ~X11HotkeyService() override
    {
        if (!m_connection)
            return;
        for (const auto& grab : m_grabs)
            ungrab(grab);
        xcb_flush(m_connection);
        // After the application is gone its event dispatcher is too; the notifier
        // is then left to the process exit.
        if (QCoreApplication::instance())
            delete m_notifier;
        xcb_disconnect(m_connection);
    }

    std::int32_t registerHotkey(std::int64_t keyCode, std::int64_t modifiers, HotkeyIdentifier identifier,
        Reference& reference) override
    {
        // A stored hotkey is data from outside: nothing unchecked reaches the server.
        if (!isValidHotkey(keyCode, modifiers))
            return HotkeyStatus::hotkeyInvalid;
        if (!connect())
            return HotkeyStatus::internalError;
        Grab grab;
        grab.keycode = *xKeycodeForMacKey(keyCode);
        grab.state = xStateForCarbon(modifiers);
        grab.identifier = identifier;
        for (auto extra : { std::uint16_t(0), m_numLockMask, XModifierMask::lock,
                 std::uint16_t(m_numLockMask | XModifierMask::lock) }) {
            auto variant = static_cast<std::uint16_t>(grab.state | extra);
            if (std::find(grab.variants.begin(), grab.variants.end(), variant) == grab.variants.end())
                grab.variants.push_back(variant);
        }
        for (const auto& existing : m_grabs) {
            if (existing.keycode == grab.keycode && existing.state == grab.state)
                return HotkeyStatus::hotkeyExists;
        }
        std::vector<xcb_void_cookie_t> cookies;
        for (auto variant : grab.variants) {
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, variant, grab.keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        std::int32_t status = HotkeyStatus::noErr;
        std::vector<std::uint16_t> granted;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (auto* error = xcb_request_check(m_connection, cookies[i])) {
                if (status == HotkeyStatus::noErr || error->error_code == badAccess)
                    status = error->error_code == badAccess ? HotkeyStatus::hotkeyExists : HotkeyStatus::internalError;
                std::free(error);
            } else {
                granted.push_back(grab.variants[i]);
            }
        }
        if (xcb_connection_has_error(m_connection)) {
            disconnect();
            return HotkeyStatus::internalError;
        }
        if (status != HotkeyStatus::noErr) {
            // All or nothing: the variants that were granted are given back.
            for (auto variant : granted)
                xcb_ungrab_key(m_connection, grab.keycode, m_root, variant);
            xcb_flush(m_connection);
            return status;
        }
        grab.reference = m_nextReference++;
        reference = grab.reference;
        m_grabs.push_back(std::move(grab));
        scheduleRead();
        return HotkeyStatus::noErr;
    }

    std::int32_t unregisterHotkey(Reference reference) override
    {
        auto it = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& grab) { return grab.reference == reference; });
        if (it == m_grabs.end() || !m_connection)
            return HotkeyStatus::internalError;
        // Checked, so that the key is free on the server when this returns.
        std::vector<xcb_void_cookie_t> cookies;
        for (auto variant : it->variants)
            cookies.push_back(xcb_ungrab_key_checked(m_connection, it->keycode, m_root, variant));
        m_pressed.erase(it->keycode);
        m_grabs.erase(it);
        std::int32_t status = HotkeyStatus::noErr;
        for (auto cookie : cookies) {
            if (auto* error = xcb_request_check(m_connection, cookie)) {
                status = HotkeyStatus::internalError;
                std::free(error);
            }
        }
        if (xcb_connection_has_error(m_connection)) {
            disconnect();
            return HotkeyStatus::internalError;
        }
        scheduleRead();
        return status;
    }

    std::int32_t installHandler(Handler handler, Reference& reference) override
    {
        reference = m_nextReference++;
        m_handlers.push_back({ reference, std::make_shared<Handler>(std::move(handler)) });
        connect();
        return HotkeyStatus::noErr;
    }

    std::int32_t removeHandler(Reference reference) override
    {
        auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
            [&](const InstalledHandler& handler) { return handler.reference == reference; });
        if (it == m_handlers.end())
            return HotkeyStatus::internalError;
        m_handlers.erase(it);
        return HotkeyStatus::noErr;
    }

private:
    struct Grab {
        Reference reference = 0;
        std::uint8_t keycode = 0;
        std::uint16_t state = 0;
        std::vector<std::uint16_t> variants;
        HotkeyIdentifier identifier;
    };
    struct InstalledHandler {
        Reference reference;
        std::shared_ptr<Handler> handler;
    };

    bool connect()
    {
        if (m_connection)
            return true;
        if (!std::getenv("DISPLAY"))
            return false;
        int screenNumber = 0;
        m_connection = XConnection::open(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return false;
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        m_numLockMask = findNumLockMask();
        enableDetectableAutoRepeat();
        if (QCoreApplication::instance()) {
            m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
            QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { readEvents(); });
        }
        return true;
    }

    void disconnect()
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        // The server dropped every grab of the lost connection.
        m_grabs.clear();
        m_pressed.clear();
    }

    // The modifier bit Num Lock sets (Mod2 on every common keymap).
    std::uint16_t findNumLockMask()
    {
        auto* setup = xcb_get_setup(m_connection);
        auto first = setup->min_keycode;
        std::uint8_t count = setup->max_keycode - first + 1;
        std::set<xcb_keycode_t> numLockKeys;
        if (auto* mapping = xcb_get_keyboard_mapping_reply(m_connection,
                xcb_get_keyboard_mapping(m_connection, first, count), nullptr)) {
            auto* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            int perKey = mapping->keysyms_per_keycode;
            int total = xcb_get_keyboard_mapping_keysyms_length(mapping);
            for (int i = 0; i < total; ++i) {
                if (keysyms[i] == numLockKeysym)
                    numLockKeys.insert(static_cast<xcb_keycode_t>(first + i / perKey));
            }
            std::free(mapping);
        }
        std::uint16_t mask = XModifierMask::mod2;
        if (auto* modifiers = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection),
                nullptr)) {
            auto* keycodes = xcb_get_modifier_mapping_keycodes(modifiers);
            int perModifier = modifiers->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    if (numLockKeys.count(keycodes[modifier * perModifier + i]))
                        mask = static_cast<std::uint16_t>(1 << modifier);
                }
            }
            std::free(modifiers);
        }
        return mask;
    }

    // A held hotkey then repeats as presses without releases, which are ignored.
    void enableDetectableAutoRepeat()
    {
        auto* use = xcb_xkb_use_extension_reply(m_connection, xcb_xkb_use_extension(m_connection, 1, 0), nullptr);
        bool supported = use && use->supported;
        std::free(use);
        if (!supported)
            return;
        std::free(xcb_xkb_per_client_flags_reply(m_connection,
            xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0,
                0, 0),
            nullptr));
    }

    void ungrab(const Grab& grab)
    {
        for (auto variant : grab.variants)
            xcb_ungrab_key(m_connection, grab.keycode, m_root, variant);
    }

    // Requests with replies may have read events into xcb's queue, where the socket
    // notifier does not see them; they are read on a later turn of the main loop,
    // never inside the call that registered.
    void scheduleRead()
    {
        std::weak_ptr<X11HotkeyService> weak = shared_from_this();
        foundation::MainQueue::async([weak] {
            if (auto service = weak.lock())
                service->readEvents();
        });
    }

    void readEvents()
    {
        if (!m_connection)
            return;
        while (auto* event = xcb_poll_for_event(m_connection)) {
            handle(event);
            std::free(event);
            if (!m_connection)
                return;
        }
        if (xcb_connection_has_error(m_connection))
            disconnect();
    }

    void handle(const xcb_generic_event_t* event)
    {
        auto type = event->response_type & 0x7f;
        if (type == XCB_KEY_RELEASE) {
            m_pressed.erase(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail);
            return;
        }
        if (type != XCB_KEY_PRESS)
            return;
        auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (!m_pressed.insert(press->detail).second)
            return; // auto-repeat of a held hotkey
        auto state = static_cast<std::uint16_t>(press->state & coreModifierBits);
        auto it = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& grab) {
            return grab.keycode == press->detail
                && std::find(grab.variants.begin(), grab.variants.end(), state) != grab.variants.end();
        });
        if (it == m_grabs.end())
            return;
        auto identifier = it->identifier;
        auto handlers = m_handlers;
        for (const auto& handler : handlers)
            (*handler.handler)(identifier);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::uint16_t m_numLockMask = XModifierMask::mod2;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Grab> m_grabs;
    std::vector<InstalledHandler> m_handlers;
    std::set<xcb_keycode_t> m_pressed;
    Reference m_nextReference = 1;
};

}

std::shared_ptr<HotkeyService> HotkeyService::makeX11()
{
    return std::make_shared<X11HotkeyService>();
}

}
