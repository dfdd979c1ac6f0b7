#pragma once

#include <xcb/xcb.h>

#include <string>

namespace QVXCapture {

// One connection to an X display and its first screen. Empty display name: $DISPLAY.
class X11Connection {
public:
    explicit X11Connection(const std::string& displayName);
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection();

    // False when the display could not be reached or has gone away since.
    bool isUsable() const;
    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen != nullptr ? m_screen->root : XCB_NONE; }
    // Whether the server offers an extension (MIT-SHM, XFIXES, RANDR, ...).
    bool hasExtension(const char* name) const;
    xcb_atom_t atom(const char* name) const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

} // namespace QVXCapture
