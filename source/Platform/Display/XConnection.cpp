#include "Platform/Display/XConnection.hpp"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::display {

namespace {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

}

xcb_connection_t* XConnection::open(const char* displayName, int* screenNumber)
{
    static std::mutex opening;
    std::lock_guard guard(opening);
    return xcb_connect(displayName, screenNumber);
}

std::shared_ptr<XConnection> XConnection::shared()
{
    // Never destroyed: a capture still finishing on a worker thread while the process
    // exits must find the connection, not a freed one.
    static auto& connection = *new std::shared_ptr<XConnection>;
    std::lock_guard guard(sharedMutex());
    if (connection && !connection->hasError())
        return connection;
    connection.reset();
    if (!std::getenv("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    auto* raw = open(nullptr, &screenNumber);
    if (xcb_connection_has_error(raw)) {
        xcb_disconnect(raw);
        return nullptr;
    }
    connection.reset(new XConnection(raw, screenNumber));
    return connection;
}

XConnection::XConnection(xcb_connection_t* connection, int screenNumber)
    : m_connection(connection)
    , m_screenNumber(screenNumber)
{
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_rootDepth = screens.data->root_depth;
    m_rootVisual = screens.data->root_visual;
}

XConnection::~XConnection()
{
    xcb_disconnect(m_connection);
}

bool XConnection::hasError() const
{
    return xcb_connection_has_error(m_connection) != 0;
}

std::uint32_t XConnection::atom(std::string_view name)
{
    std::string key(name);
    {
        std::lock_guard guard(m_atomsMutex);
        if (auto found = m_atoms.find(key); found != m_atoms.end())
            return found->second;
    }
    auto* reply = xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(key.size()), key.data()), nullptr);
    if (!reply)
        return 0;
    std::uint32_t atom = reply->atom;
    std::free(reply);
    std::lock_guard guard(m_atomsMutex);
    m_atoms.emplace(std::move(key), atom);
    return atom;
}

void XConnection::sync()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

}
