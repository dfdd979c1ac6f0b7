/*
 * Lists the monitors of a display over a connection opened for this one call, so the list shows
 * the state at that moment. RandR is asked first; when it yields nothing, the whole screen stands
 * in as a single primary monitor. An empty list thus means that the display could not be used.
 */
#include "X11Displays.h"

#include "X11Connection.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <memory>

namespace QVXCapture {

namespace {

std::string atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr), &std::free);
    if (!reply)
        return {};
    // The name has no closing zero byte, so its length must be given.
    return std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::vector<X11Displays::Monitor> randrMonitors(const X11Connection& connection)
{
    std::vector<X11Displays::Monitor> result;
    // Asked first because xcb shuts down a connection on which an extension the server lacks is
    // used.
    if (!connection.hasExtension("RANDR"))
        return result;
    std::unique_ptr<xcb_randr_get_monitors_reply_t, decltype(&std::free)> reply(
        xcb_randr_get_monitors_reply(connection.get(), xcb_randr_get_monitors(connection.get(), connection.root(), 1),
                                     nullptr),
        &std::free);
    if (!reply)
        return result;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        result.push_back({atomName(connection.get(), info.name), info.x, info.y, info.width, info.height,
                          info.primary != 0});
    }
    return result;
}

} // namespace

std::vector<X11Displays::Monitor> X11Displays::monitors(const std::string& displayName)
{
    X11Connection connection(displayName);
    if (!connection.isUsable())
        return {};
    std::vector<Monitor> result = randrMonitors(connection);
    if (result.empty()) {
        const xcb_screen_t& screen = *connection.screen();
        result.push_back({"screen", 0, 0, screen.width_in_pixels, screen.height_in_pixels, true});
    }
    return result;
}

} // namespace QVXCapture
