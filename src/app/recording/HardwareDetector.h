#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The computer's model, and the models that count as old computers.
class HardwareDetector {
public:
    // The kernel's value of a dotted system-control name (/proc/sys); "hw.model" is the
    // firmware's product name. Empty for an unknown name.
    static QString hardwareBySysName(const QString& name);
    static const QStringList& oldComputerBlacklist();
    // Tests stand in for the kernel: the name answers the value instead, until
    // nothing is set again. Main thread only.
    static void overrideSysValue(const QString& name, const std::optional<QString>& value);
};
