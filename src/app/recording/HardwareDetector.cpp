/*
 * Reads the computer's model and kernel values from the first line of files under /sys and /proc,
 * and holds the list of old models. An override is looked up before any file, and a file that
 * cannot be opened gives an empty string, as an unknown name does.
 */
#include "HardwareDetector.h"

#include <QFile>
#include <QHash>

namespace {

// Shared by setter and reader without a lock, and created at first use.
QHash<QString, QString>& overrides()
{
    static QHash<QString, QString> values;
    return values;
}

QString firstLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace

void HardwareDetector::overrideSysValue(const QString& name, const std::optional<QString>& value)
{
    if (value)
        overrides().insert(name, *value);
    else
        overrides().remove(name);
}

QString HardwareDetector::hardwareBySysName(const QString& name)
{
    // Comes before the checks on the name, so an override also answers for a name that would be
    // refused below, and may itself be empty.
    if (const auto overridden = overrides().constFind(name); overridden != overrides().cend())
        return *overridden;
    if (name == QStringLiteral("hw.model"))
        return firstLineOf(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    // Dots become path separators below, so the name must not bring separators of its own or leave
    // an empty part. "kernel.ostype" reads /proc/sys/kernel/ostype.
    if (name.isEmpty() || name.contains(QStringLiteral("..")) || name.contains('/'))
        return {};
    return firstLineOf(QStringLiteral("/proc/sys/") + QString(name).replace('.', '/'));
}

const QStringList& HardwareDetector::oldComputerBlacklist()
{
    // Two of the MacBook Air entries are formed at run time, as the list always had them.
    static const QStringList list = [] {
        // Built at the first call and kept, so the returned reference stays valid for the rest of
        // the run.
        QStringList models{"MacBook1,1", "MacBook2,1", "MacBook3,1", "MacBook4,1", "MacBook5,1", "MacBook6,1",
                           "MacBook7,1", "MacBookPro1,1", "MacBookPro1,2", "MacBookPro2,1", "MacBookPro2,2",
                           "MacBookPro3,1", "MacBookPro4,1", "MacBookPro5,1", "MacBookPro5,2", "MacBookPro5,3",
                           "MacBookPro5,5", "MacBookPro6,1", "MacBookPro6,2", "MacBookPro7,1", "iMac4,1", "iMac4,2",
                           "iMac5,1", "iMac5,2", "iMac7,1", "iMac8,1", "iMac9,1", "iMac10,1", "iMac11,1",
                           "iMac11,2", "iMac11,3", "MacBookAir1,1", "MacBookAir2,1"};
        for (int generation = 3; generation <= 4; ++generation)
            models << QStringLiteral("MacBookAir%1,1").arg(generation);
        models << QStringList{"Xserve1,1", "Xserve2,1", "Xserve3,1", "MacPro1,1", "MacPro2,1", "MacPro3,1",
                              "MacPro4,1", "MacPro5,1", "Macmini1,1", "Macmini2,1", "Macmini3,1", "Macmini4,1"};
        return models;
    }();
    return list;
}
