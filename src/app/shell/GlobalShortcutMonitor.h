#pragma once

#include "KeyboardShortcut.h"

#include <QObject>

#include <functional>
#include <set>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;
struct xcb_key_press_event_t;

// Shortcuts that act whichever client has the focus: each is a key grab on
// the root window of an X connection of our own, also with Caps Lock and
// Num Lock on, so that those locks never silence it. A held key acts once.
class GlobalShortcutMonitor : public QObject
{
    Q_OBJECT

public:
    static GlobalShortcutMonitor& shared();
    // Reaches the display that DISPLAY names; without one nothing is grabbed.
    explicit GlobalShortcutMonitor(QObject* parent = nullptr);
    ~GlobalShortcutMonitor() override;

    // False (with a log line) when the key is unknown or another client holds it.
    bool registerShortcut(const KeyboardShortcut& shortcut, std::function<void()> action);
    void unregisterShortcut(const KeyboardShortcut& shortcut);
    // Whether registering the shortcut would succeed now; grabs nothing lasting.
    bool isAvailable(const KeyboardShortcut& shortcut);

private:
    struct Registration {
        KeyboardShortcut shortcut;
        std::vector<std::uint8_t> keycodes;
        std::function<void()> action;
    };

    bool grab(const Registration& registration, bool grabbing);
    void readEvents();
    void keyPressed(const xcb_key_press_event_t& event);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint16_t m_numLock = 0;
    std::set<std::uint8_t> m_heldKeys;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Registration> m_registrations;
};
