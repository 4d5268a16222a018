#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct xcb_connection_t;

namespace platform::display {

// The platform layer's own X connection for queries (screens, windows, images,
// cursor), separate from Qt's and from the event connections of the monitors and
// hotkeys. xcb serialises requests itself, so any thread may use it at any time.
// Requests whose target may vanish between two calls are made checked, and the
// error comes back as an absent reply: nothing here ever installs Xlib's exiting
// error handler. Events are never read from it.
class XConnection {
public:
    // The connection to $DISPLAY; a broken one is replaced on the next call. None
    // when no X server can be reached.
    static std::shared_ptr<XConnection> shared();

    // A new connection of the caller's own to `displayName` ($DISPLAY when null), as
    // xcb_connect. Connections open one at a time across the process: libxcb reads the
    // server's authority through libXau, which fills a static buffer.
    static xcb_connection_t* open(const char* displayName, int* screenNumber);

    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* raw() const { return m_connection; }
    std::uint32_t root() const { return m_root; }
    std::uint8_t rootDepth() const { return m_rootDepth; }
    std::uint32_t rootVisual() const { return m_rootVisual; }
    // The X screen of $DISPLAY; every monitor of the desktop lies on it.
    int screenNumber() const { return m_screenNumber; }
    bool hasError() const;

    // The atom of a name, interned once and remembered; 0 when the server refuses.
    std::uint32_t atom(std::string_view name);

    // Waits until the server has handled every request sent so far.
    void sync();

private:
    explicit XConnection(xcb_connection_t* connection, int screenNumber);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_rootDepth = 0;
    std::uint32_t m_rootVisual = 0;
    int m_screenNumber = 0;
    std::mutex m_atomsMutex;
    std::unordered_map<std::string, std::uint32_t> m_atoms;
};

}
