/*
 * Looks a key up first in the INI file and then in an in-memory map of registered defaults, which
 * one mutex guards because it is shared by the whole process.
 */
#include "UserDefaults.h"

#include <QDir>
#include <QSettings>

#include <mutex>

namespace {

std::mutex registeredMutex;

QVariantMap& registeredDefaults()
{
    static QVariantMap defaults;
    return defaults;
}

QVariant registeredDefault(const QString& key)
{
    std::lock_guard lock(registeredMutex);
    return registeredDefaults().value(key);
}

} // namespace

QString UserDefaults::filePath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty variable is treated like an unset one.
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/halvorn/halvorn-tavrin.conf");
}

std::unique_ptr<QSettings> UserDefaults::open()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

QVariant UserDefaults::object(const QString& key)
{
    const QVariant stored = open()->value(key);
    return stored.isValid() ? stored : registeredDefault(key);
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    // The temporary QSettings writes its pending change when it is destroyed at the end of this
    // statement.
    open()->setValue(key, value);
}

void UserDefaults::removeObject(const QString& key)
{
    // A registered default for the key shows through again afterwards.
    open()->remove(key);
}

bool UserDefaults::boolForKey(const QString& key, bool whenAbsent)
{
    const QVariant value = object(key);
    return value.isValid() ? value.toBool() : whenAbsent;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(registeredMutex);
    // A key registered twice keeps the later value.
    registeredDefaults().insert(defaults);
}

void UserDefaults::synchronize()
{
    open()->sync();
}
