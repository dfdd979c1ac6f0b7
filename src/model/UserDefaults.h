#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The recorder's user defaults, kept with QSettings in
// $XDG_CONFIG_HOME/halvorn/halvorn-tavrin.conf (~/.config when the variable
// is unset). Every call opens the file afresh, so it is safe from any thread
// and follows a change of the environment. Values registered as defaults
// answer for keys the file does not hold; they are never written.
class UserDefaults {
public:
    static QString filePath();

    static QVariant object(const QString& key);
    static void setObject(const QString& key, const QVariant& value);
    static void removeObject(const QString& key);
    static bool boolForKey(const QString& key, bool whenAbsent);
    static void registerDefaults(const QVariantMap& defaults);
    // Writes pending changes out and reads the file again.
    static void synchronize();

private:
    static std::unique_ptr<QSettings> open();
};
