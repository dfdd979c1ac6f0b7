/*
 * Turns key grabs on the X root window into calls of registered actions, over an xcb connection
 * separate from Qt's. Registering translates a shortcut to keycodes and grabs each with every
 * combination of the lock modifiers. A socket notifier on the connection wakes readEvents, which
 * passes presses to keyPressed and clears released keys from the set of held ones. keyPressed
 * strips the lock modifiers again before it looks for a matching registration. Without a display
 * the connection stays null and registering fails.
 */
#include "GlobalShortcutMonitor.h"

#include <QDebug>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The keyboard extension's header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xff7f;

// xcb hands out replies from malloc, so they are released with free, not delete. A failed request
// gives null, which the holder accepts and callers test for.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A held key then repeats as presses alone, without the releases between
// them that would make each repeat look like a new press.
void useDetectableAutoRepeat(xcb_connection_t* connection)
{
    // The server expects this request before any other of the keyboard extension on the
    // connection.
    Reply<xcb_xkb_use_extension_reply_t> extension(
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr), &std::free);
    if (!extension || !extension->supported) {
        qWarning() << "The X server has no keyboard extension: a held shortcut acts again while it repeats";
        return;
    }
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The flag is passed both as the mask of what to change and as the new value, so the client's
    // other flags stay as they are. The reply is waited for but its content is not needed; free
    // accepts null if the request failed.
    std::free(xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
}

// The modifier that Num Lock sets is the one whose keys include Num Lock's
// key in the server's modifier map; 0 when no modifier holds it.
std::uint16_t numLockModifier(xcb_connection_t* connection)
{
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    const Reply<xcb_keycode_t> numLockKeys(xcb_key_symbols_get_keycode(symbols.get(), numLockKeysym), &std::free);
    const Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (!numLockKeys || !map)
        return 0;
    // The map is a flat table of 8 rows, one per modifier, each perModifier keycodes long and
    // filled up with XCB_NO_SYMBOL.
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int index = 0; index < 8 * perModifier; ++index) {
        for (const xcb_keycode_t* numLock = numLockKeys.get(); *numLock != XCB_NO_SYMBOL; ++numLock) {
            // The row number is the modifier's bit: with 4 keycodes per modifier, index 17 lies in
            // row 17 / 4 = 4, giving 1 << 4 = 16. Empty slots are passed over.
            if (keys[index] != XCB_NO_SYMBOL && keys[index] == *numLock)
                return std::uint16_t(1 << (index / perModifier));
        }
    }
    return 0;
}

} // namespace

GlobalShortcutMonitor& GlobalShortcutMonitor::shared()
{
    // Allocated and never deleted, so its destructor does not run during the teardown of static
    // objects at exit.
    static GlobalShortcutMonitor* monitor = new GlobalShortcutMonitor;
    return *monitor;
}

GlobalShortcutMonitor::GlobalShortcutMonitor(QObject* parent)
    : QObject(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that too must be disconnected. The
    // null pointer then marks the missing display for the other methods.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The setup lists the screens in order; the one to use is the number that xcb_connect took
    // from the display name.
    for (int index = 0; index < screenNumber && screens.rem; ++index)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    useDetectableAutoRepeat(m_connection);
    m_numLock = numLockModifier(m_connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GlobalShortcutMonitor::readEvents);
}

GlobalShortcutMonitor::~GlobalShortcutMonitor()
{
    // The server drops a client's grabs when its connection closes, so none has to be released
    // singly here.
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
    const Reply<xcb_keycode_t> keycodes(
        xcb_key_symbols_get_keycode(symbols.get(), *keysym), &std::free);
    // One keysym can sit on several keys, and each of them must trigger the shortcut. The list
    // ends with XCB_NO_SYMBOL and is null when no key has the keysym.
    for (const xcb_keycode_t* code = keycodes.get(); code && *code != XCB_NO_SYMBOL; ++code)
        registration.keycodes.push_back(*code);
    if (registration.keycodes.empty() || !grab(registration, true)) {
        qWarning().noquote() << "The shortcut" << shortcut.displayText()
                             << "cannot be used: another program already uses it";
        // A grab can fail for one combination after others succeeded; those are given back, or
        // they would keep swallowing keys for a shortcut that is not registered.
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

bool GlobalShortcutMonitor::isAvailable(const KeyboardShortcut& shortcut)
{
    // A shortcut held here is answered without a trial, because the trial ends by unregistering
    // and would take away the working one.
    const bool ours = std::any_of(m_registrations.begin(), m_registrations.end(),
                                  [&](const Registration& registration) { return registration.shortcut == shortcut; });
    if (ours)
        return true;
    // The trial is a real registration with an empty action, since only the server knows what
    // other clients have grabbed. A refusal therefore logs the warning too.
    if (!registerShortcut(shortcut, [] {}))
        return false;
    unregisterShortcut(shortcut);
    return true;
}

bool GlobalShortcutMonitor::grab(const Registration& registration, bool grabbing)
{
    bool allGrabbed = true;
    // X matches a grab's modifiers exactly, so each state of the locks needs its own grab. With
    // Num Lock on 16 and Caps Lock on 2, the masks are 0, 2, 16 and 18; a shortcut with Control
    // (4) is grabbed as 4, 6, 20 and 22.
    const std::uint16_t lockModifiers[] = {0, XCB_MOD_MASK_LOCK, m_numLock, std::uint16_t(XCB_MOD_MASK_LOCK | m_numLock)};
    for (const std::uint8_t keycode : registration.keycodes) {
        // The set removes doubles: when no modifier holds Num Lock, m_numLock is 0 and just 0 and
        // 2 remain.
        for (const std::uint16_t lock : std::set<std::uint16_t>(std::begin(lockModifiers), std::end(lockModifiers))) {
            const std::uint16_t modifiers = registration.shortcut.xModifiers() | lock;
            const xcb_void_cookie_t cookie =
                grabbing ? xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC)
                         : xcb_ungrab_key_checked(m_connection, keycode, m_root, modifiers);
            // Waits for the server's answer to this one request. The loop goes on after an error,
            // so that releasing reaches every combination even if one fails.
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
    // One wake-up may stand for several events, some already in xcb's own queue where the socket
    // no longer announces them, so the loop runs until none is left.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        // The top bit marks events sent by another client with SendEvent; without it the rest is
        // the plain event type.
        const auto type = event->response_type & ~0x80;
        if (type == XCB_KEY_PRESS)
            keyPressed(*reinterpret_cast<xcb_key_press_event_t*>(event));
        else if (type == XCB_KEY_RELEASE)
            m_heldKeys.erase(reinterpret_cast<xcb_key_release_event_t*>(event)->detail);
    }
}

void GlobalShortcutMonitor::keyPressed(const xcb_key_press_event_t& event)
{
    // A key still held since its last press is repeating.
    if (!m_heldKeys.insert(event.detail).second)
        return;
    // The locks were added for the grab and must go before comparing: Control with Num Lock
    // arrives as 4 + 16 = 20 and becomes 4 again, the shortcut's own mask.
    const std::uint16_t modifiers = event.state & ~(XCB_MOD_MASK_LOCK | m_numLock);
    for (const Registration& registration : m_registrations) {
        const bool keyMatches = std::find(registration.keycodes.begin(), registration.keycodes.end(), event.detail)
                                != registration.keycodes.end();
        if (keyMatches && registration.shortcut.xModifiers() == modifiers) {
            // The action may change the registrations.
            const auto action = registration.action;
            action();
            // Leaving at once keeps the loop from going on with an iterator that the action may
            // have made invalid.
            return;
        }
    }
}
