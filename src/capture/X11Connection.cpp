/*
 * Opens an X connection, finds the root screen the display name selects, and wraps requests that
 * each wait for the server's reply. A failed connection leaves the screen null, so callers test
 * isUsable() before they use the rest.
 */
#include "X11Connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace QVXCapture {

X11Connection::X11Connection(const std::string& displayName)
{
    int screenNumber = 0;
    // xcb_connect never returns null; failure shows only in the error state, and even a failed
    // connection must be disconnected.
    m_connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    if (xcb_connection_has_error(m_connection) != 0)
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // A display named ":0.1" gives screen number 1, the second in the list.
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (index == screenNumber) {
            m_screen = screens.data;
            break;
        }
    }
}

X11Connection::~X11Connection()
{
    xcb_disconnect(m_connection);
}

bool X11Connection::isUsable() const
{
    return m_screen != nullptr && xcb_connection_has_error(m_connection) == 0;
}

bool X11Connection::hasExtension(const char* name) const
{
    const xcb_query_extension_cookie_t cookie = xcb_query_extension(m_connection, std::strlen(name), name);
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(m_connection, cookie, nullptr), &std::free);
    return reply && reply->present != 0;
}

xcb_atom_t X11Connection::atom(const char* name) const
{
    // The 1 asks for existing atoms only: an unknown name gives XCB_ATOM_NONE and is not created
    // on the server.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 1, std::strlen(name), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace QVXCapture
