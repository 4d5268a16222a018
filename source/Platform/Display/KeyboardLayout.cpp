#include "Platform/Display/KeyboardLayout.hpp"

#include "Platform/Display/KeyCodes.hpp"
#include "Platform/Display/XConnection.hpp"

#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace platform::display {

struct KeyboardLayout::Keymap {
    xkb_keymap* keymap = nullptr;
    explicit Keymap(xkb_keymap* map)
        : keymap(map)
    {
    }
    ~Keymap() { xkb_keymap_unref(keymap); }
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;
};

namespace {

constexpr xkb_keycode_t firstKeycode = 8;
constexpr xkb_keycode_t lastKeycode = 255;

// Dead keys give no character of their own; a key's name shows the accent it adds.
struct DeadKey {
    xkb_keysym_t keysym;
    char32_t spacing;
};
constexpr std::array<DeadKey, 17> deadKeys { {
    { XKB_KEY_dead_grave, U'`' },
    { XKB_KEY_dead_acute, U'\u00B4' },
    { XKB_KEY_dead_circumflex, U'^' },
    { XKB_KEY_dead_tilde, U'~' },
    { XKB_KEY_dead_macron, U'\u00AF' },
    { XKB_KEY_dead_breve, U'\u02D8' },
    { XKB_KEY_dead_abovedot, U'\u02D9' },
    { XKB_KEY_dead_diaeresis, U'\u00A8' },
    { XKB_KEY_dead_abovering, U'\u02DA' },
    { XKB_KEY_dead_doubleacute, U'\u02DD' },
    { XKB_KEY_dead_caron, U'\u02C7' },
    { XKB_KEY_dead_cedilla, U'\u00B8' },
    { XKB_KEY_dead_ogonek, U'\u02DB' },
    { XKB_KEY_dead_iota, U'\u037A' },
    { XKB_KEY_dead_voiced_sound, U'\u309B' },
    { XKB_KEY_dead_semivoiced_sound, U'\u309C' },
    { XKB_KEY_dead_stroke, U'/' },
} };

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

xkb_keysym_t keysymAt(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t group, xkb_level_index_t level)
{
    auto layouts = xkb_keymap_num_layouts_for_key(keymap, key);
    if (layouts == 0)
        return XKB_KEY_NoSymbol;
    // Keys with fewer groups than the keymap wrap around, as the server does.
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap, key, group % layouts, level, &syms);
    return count == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

char32_t characterOf(xkb_keysym_t keysym)
{
    if (keysym == XKB_KEY_NoSymbol)
        return 0;
    if (auto c = xkb_keysym_to_utf32(keysym))
        return c;
    for (const auto& dead : deadKeys) {
        if (dead.keysym == keysym)
            return dead.spacing;
    }
    return 0;
}

bool isKeypadKeysym(xkb_keysym_t keysym)
{
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

bool isAsciiCapable(xkb_keymap* keymap, xkb_layout_index_t group)
{
    std::uint32_t letters = 0;
    for (xkb_keycode_t key = firstKeycode; key <= lastKeycode; ++key) {
        auto c = characterOf(keysymAt(keymap, key, group, 0));
        if (c >= U'a' && c <= U'z')
            letters |= 1u << (c - U'a');
    }
    return letters == (1u << 26) - 1;
}

// The keyboard of the X server named by DISPLAY, reached through one connection of
// our own. The compiled keymap is kept until the server announces a new one.
class ServerKeyboard {
public:
    static ServerKeyboard& shared()
    {
        static auto* keyboard = new ServerKeyboard; // outlives every static user
        return *keyboard;
    }

    std::shared_ptr<const KeyboardLayout> layout(KeyboardLayout::Source source,
        const std::function<std::shared_ptr<const KeyboardLayout>(std::shared_ptr<KeyboardLayout::Keymap>, std::uint32_t)>& choose)
    {
        std::lock_guard guard(m_mutex);
        if (!connect())
            return nullptr;
        drainEvents();
        // The server went away meanwhile: the connection is gone with it.
        if (!m_connection)
            return nullptr;
        if (!m_keymap) {
            auto* keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS);
            if (!keymap)
                return nullptr;
            m_keymap = std::make_shared<KeyboardLayout::Keymap>(keymap);
        }
        std::uint32_t current = 0;
        if (source == KeyboardLayout::Source::current) {
            auto cookie = xcb_xkb_get_state(m_connection, static_cast<xcb_xkb_device_spec_t>(m_device));
            if (auto* reply = xcb_xkb_get_state_reply(m_connection, cookie, nullptr)) {
                current = reply->group;
                std::free(reply);
            }
        }
        return choose(m_keymap, current);
    }

private:
    bool connect()
    {
        const char* display = std::getenv("DISPLAY");
        std::string name = display ? display : "";
        if (m_connection && name == m_displayName)
            return true;
        disconnect();
        if (name.empty())
            return false;
        m_connection = XConnection::open(name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            disconnect();
            return false;
        }
        if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
            disconnect();
            return false;
        }
        m_device = xkb_x11_get_core_keyboard_device_id(m_connection);
        if (m_device < 0) {
            disconnect();
            return false;
        }
        if (!m_context)
            m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
            | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details {};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        auto cookie = xcb_xkb_select_events_aux_checked(m_connection, static_cast<xcb_xkb_device_spec_t>(m_device),
            events, 0, 0, mapParts, mapParts, &details);
        if (auto* error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            disconnect();
            return false;
        }
        m_displayName = name;
        return true;
    }

    void disconnect()
    {
        m_keymap.reset();
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_displayName.clear();
    }

    void drainEvents()
    {
        // A round trip first, so that a change the server made before this call has
        // surely reached the connection. Any keyboard event means the mapping changed.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (auto* event = xcb_poll_for_event(m_connection)) {
            m_keymap.reset();
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            disconnect();
    }

    std::mutex m_mutex;
    xcb_connection_t* m_connection = nullptr;
    std::string m_displayName;
    std::int32_t m_device = -1;
    xkb_context* m_context = nullptr;
    std::shared_ptr<KeyboardLayout::Keymap> m_keymap;
};

}

KeyboardLayout::KeyboardLayout(std::shared_ptr<Keymap> keymap, std::uint32_t group)
    : m_keymap(std::move(keymap))
    , m_group(group)
{
}

KeyboardLayout::~KeyboardLayout() = default;

std::shared_ptr<const KeyboardLayout> KeyboardLayout::choose(std::shared_ptr<Keymap> keymap, Source source,
    std::uint32_t currentGroup)
{
    auto groups = xkb_keymap_num_layouts(keymap->keymap);
    if (groups == 0)
        return nullptr;
    std::uint32_t group = 0;
    if (source == Source::current) {
        group = currentGroup < groups ? currentGroup : 0;
    } else {
        // With no ASCII-capable group at all, the first group still names the keys.
        for (xkb_layout_index_t candidate = 0; candidate < groups; ++candidate) {
            if (isAsciiCapable(keymap->keymap, candidate)) {
                group = candidate;
                break;
            }
        }
    }
    return std::shared_ptr<const KeyboardLayout>(new KeyboardLayout(std::move(keymap), group));
}

std::shared_ptr<const KeyboardLayout> KeyboardLayout::fromServer(Source source)
{
    return ServerKeyboard::shared().layout(source, [source](std::shared_ptr<Keymap> keymap, std::uint32_t current) {
        return choose(std::move(keymap), source, current);
    });
}

std::shared_ptr<const KeyboardLayout> KeyboardLayout::fromNames(const std::string& layout, const std::string& variant,
    Source source)
{
    auto* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return nullptr;
    xkb_rule_names names {};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout.c_str();
    names.variant = variant.c_str();
    names.options = "";
    auto* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (!keymap)
        return nullptr;
    return choose(std::make_shared<Keymap>(keymap), source, 0);
}

std::optional<std::string> KeyboardLayout::textForXKeycode(std::uint32_t keycode) const
{
    if (keycode < firstKeycode || keycode > lastKeycode)
        return std::nullopt;
    auto keysym = keysymAt(m_keymap->keymap, keycode, m_group, 0);
    auto c = characterOf(keysym);
    // Keypad keys name the digit or sign printed on them, not their navigation meaning.
    if (!c && isKeypadKeysym(keysym))
        c = characterOf(keysymAt(m_keymap->keymap, keycode, m_group, 1));
    if (!c)
        return std::nullopt;
    return utf8(c);
}

std::optional<std::string> KeyboardLayout::textForMacKey(std::int64_t macCode) const
{
    auto keycode = xKeycodeForMacKey(macCode);
    if (!keycode)
        return std::nullopt;
    return textForXKeycode(*keycode);
}

std::string KeyboardLayout::groupName() const
{
    const char* name = xkb_keymap_layout_get_name(m_keymap->keymap, m_group);
    return name ? name : "";
}

}
