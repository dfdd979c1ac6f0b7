#include "GlobalShortcutMonitor.h"

#include <QDebug>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Caps Lock and (on every usual layout) Num Lock.
constexpr std::uint16_t lockModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

GlobalShortcutMonitor& GlobalShortcutMonitor::shared()
{
    static GlobalShortcutMonitor* monitor = new GlobalShortcutMonitor;
    return *monitor;
}

GlobalShortcutMonitor::GlobalShortcutMonitor(QObject* parent)
    : QObject(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int index = 0; index < screenNumber && screens.rem; ++index)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GlobalShortcutMonitor::readEvents);
}

GlobalShortcutMonitor::~GlobalShortcutMonitor()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool GlobalShortcutMonitor::registerShortcut(const KeyboardShortcut& shortcut, std::function<void()> action)
{
    const auto keysym = shortcut.keysym();
    if (!m_connection || !keysym)
        return false;
    Registration registration{shortcut, {}, std::move(action)};
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(m_connection), &xcb_key_symbols_free);
    const std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
        xcb_key_symbols_get_keycode(symbols.get(), *keysym), &std::free);
    for (const xcb_keycode_t* code = keycodes.get(); code && *code != XCB_NO_SYMBOL; ++code)
        registration.keycodes.push_back(*code);
    if (registration.keycodes.empty() || !grab(registration, true)) {
        qWarning().noquote() << "The shortcut" << shortcut.displayText()
                             << "cannot be used: another program already uses it";
        grab(registration, false);
        return false;
    }
    unregisterShortcut(shortcut);
    m_registrations.push_back(std::move(registration));
    return true;
}

void GlobalShortcutMonitor::unregisterShortcut(const KeyboardShortcut& shortcut)
{
    const auto found = std::find_if(m_registrations.begin(), m_registrations.end(),
                                    [&](const Registration& registration) { return registration.shortcut == shortcut; });
    if (found == m_registrations.end())
        return;
    grab(*found, false);
    m_registrations.erase(found);
}

bool GlobalShortcutMonitor::grab(const Registration& registration, bool grabbing)
{
    bool allGrabbed = true;
    for (const std::uint8_t keycode : registration.keycodes) {
        for (const std::uint16_t lock : lockModifiers) {
            const std::uint16_t modifiers = registration.shortcut.xModifiers() | lock;
            const xcb_void_cookie_t cookie =
                grabbing ? xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC)
                         : xcb_ungrab_key_checked(m_connection, keycode, m_root, modifiers);
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                allGrabbed = false;
                std::free(error);
            }
        }
    }
    return allGrabbed;
}

void GlobalShortcutMonitor::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & ~0x80) == XCB_KEY_PRESS)
            keyPressed(*reinterpret_cast<xcb_key_press_event_t*>(event));
    }
}

void GlobalShortcutMonitor::keyPressed(const xcb_key_press_event_t& event)
{
    const std::uint16_t modifiers = event.state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    for (const Registration& registration : m_registrations) {
        const bool keyMatches = std::find(registration.keycodes.begin(), registration.keycodes.end(), event.detail)
                                != registration.keycodes.end();
        if (keyMatches && registration.shortcut.xModifiers() == modifiers) {
            // The action may change the registrations.
            const auto action = registration.action;
            action();
            return;
        }
    }
}
