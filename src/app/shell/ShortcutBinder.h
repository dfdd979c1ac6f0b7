#pragma once

#include "KeyboardShortcut.h"

#include <QHash>
#include <QObject>

#include <functional>

class GlobalShortcutMonitor;
class QFileSystemWatcher;

// Ties a stored setting to an action: the shortcut the setting holds (or its
// registered default) acts through the monitor, and a change of the stored
// setting, from this program or another, moves the binding along.
class ShortcutBinder : public QObject
{
    Q_OBJECT

public:
    static ShortcutBinder& shared();
    explicit ShortcutBinder(GlobalShortcutMonitor& monitor, QObject* parent = nullptr);

    void registerDefaults(const QHash<QString, KeyboardShortcut>& defaults);
    void bindShortcut(const QString& defaultsKey, std::function<void()> action);
    void breakBinding(const QString& defaultsKey);

private:
    struct Binding {
        std::optional<KeyboardShortcut> bound;
        std::function<void()> action;
    };

    std::optional<KeyboardShortcut> shortcutFor(const QString& defaultsKey) const;
    void rebind(const QString& defaultsKey);
    void settingsChanged();

    GlobalShortcutMonitor& m_monitor;
    QFileSystemWatcher* m_watcher;
    QHash<QString, KeyboardShortcut> m_defaults;
    QHash<QString, Binding> m_bindings;
};
