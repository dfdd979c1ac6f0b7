/*
 * Keeps the shortcut of each bound settings key registered with the monitor. bindShortcut stores
 * the action and leaves the rest to rebind, which compares the shortcut wanted now with the
 * registered one and swaps them if they differ. A change in the settings folder runs rebind for
 * every bound key. Defaults registered after a binding take effect at its next rebind.
 */
#include "ShortcutBinder.h"

#include "GlobalShortcutMonitor.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

ShortcutBinder& ShortcutBinder::shared()
{
    static ShortcutBinder* binder = new ShortcutBinder(GlobalShortcutMonitor::shared());
    return *binder;
}

ShortcutBinder::ShortcutBinder(GlobalShortcutMonitor& monitor, QObject* parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_watcher(new QFileSystemWatcher(this))
{
    // The settings file is replaced on every save, so its folder is watched.
    const QString folder = QFileInfo(UserDefaults::filePath()).absolutePath();
    QDir().mkpath(folder);
    m_watcher->addPath(folder);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ShortcutBinder::settingsChanged);
}

void ShortcutBinder::registerDefaults(const QHash<QString, KeyboardShortcut>& defaults)
{
    m_defaults.insert(defaults);
}

void ShortcutBinder::bindShortcut(const QString& defaultsKey, std::function<void()> action)
{
    // Without this, rebind would find an unchanged shortcut and return, leaving the old action
    // registered.
    breakBinding(defaultsKey);
    m_bindings.insert(defaultsKey, Binding{std::nullopt, std::move(action)});
    rebind(defaultsKey);
}

void ShortcutBinder::breakBinding(const QString& defaultsKey)
{
    const auto found = m_bindings.constFind(defaultsKey);
    if (found == m_bindings.constEnd())
        return;
    if (found->bound)
        m_monitor.unregisterShortcut(*found->bound);
    m_bindings.erase(found);
}

std::optional<KeyboardShortcut> ShortcutBinder::shortcutFor(const QString& defaultsKey) const
{
    const QVariant stored = UserDefaults::object(defaultsKey);
    // A stored value hides the default even if no shortcut can be made from it.
    if (stored.isValid())
        return KeyboardShortcut::fromStoredForm(stored);
    const auto found = m_defaults.constFind(defaultsKey);
    return found == m_defaults.constEnd() ? std::nullopt : std::optional<KeyboardShortcut>(*found);
}

void ShortcutBinder::rebind(const QString& defaultsKey)
{
    Binding& binding = m_bindings[defaultsKey];
    const std::optional<KeyboardShortcut> wanted = shortcutFor(defaultsKey);
    if (wanted == binding.bound)
        return;
    if (binding.bound)
        m_monitor.unregisterShortcut(*binding.bound);
    // Holds only what the monitor accepted, so a refused shortcut is tried again at the next
    // change.
    binding.bound.reset();
    if (wanted && m_monitor.registerShortcut(*wanted, binding.action))
        binding.bound = wanted;
}

void ShortcutBinder::settingsChanged()
{
    for (const QString& key : m_bindings.keys())
        rebind(key);
}
