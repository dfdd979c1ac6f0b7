/*
 * Gathers facts about the computer into a list of titled sections and writes that list as plain
 * text or as an XML property list. The section functions read /proc, /sys, /etc/os-release and
 * uname afresh on each call and keep no state. profileSections fixes which sections appear and in
 * what order, and both writers follow it. diagnosticInformation puts the endpoint and the FFmpeg
 * version before the full plain text. A source that cannot be read leaves a value empty or an
 * entry out, and the report is still made.
 */
#include "Diagnostics.h"

#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <sys/utsname.h>

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

// How the platform prints a missing object.
const QString nullText = QStringLiteral("(null)");

// The entries are a list of pairs, not a map, so the plain text shows them in the order they were
// added.
struct ProfileSection
{
    QString dataType;
    QString title;
    QList<std::pair<QString, QString>> entries;
};

// Gives a null string when the file cannot be opened, which the callers' patterns and splits turn
// into empty values.
QString fileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// "key : value" lines as in /proc/cpuinfo and /proc/meminfo.
QString procValue(const QString& text, const QString& key)
{
    const QRegularExpression line(QStringLiteral("^%1\\s*:\\s*(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    // Takes the first match, so "model name" gives the first processor's; without a match the
    // captured text is empty.
    return line.match(text).captured(1).trimmed();
}

QString osReleaseValue(const QString& key)
{
    // The quotes around a value are optional and left out of the result: PRETTY_NAME="Some Linux
    // 1" gives Some Linux 1. The key goes into the pattern unescaped, so it must be a plain name.
    const QRegularExpression line(QStringLiteral("^%1=\"?([^\"\\n]*)\"?$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(fileText(QStringLiteral("/etc/os-release"))).captured(1);
}

ProfileSection hardwareSection()
{
    // Zeroed first, so that the fields read as empty text if uname fails.
    utsname system{};
    uname(&system);
    const QString cpuInfo = fileText(QStringLiteral("/proc/cpuinfo"));
    const QString memInfo = fileText(QStringLiteral("/proc/meminfo"));
    // The line looks like "0.10 0.20 0.30 1/234 5678"; the first three fields are the averages,
    // and mid() copes with a shorter list when the file is missing.
    const QStringList load = fileText(QStringLiteral("/proc/loadavg")).split(u' ');
    // The core count is the number of "processor" lines, so hardware threads listed separately
    // count separately.
    return {QStringLiteral("SPHardwareDataType"), QStringLiteral("Hardware"),
            {{QStringLiteral("Machine"), QString::fromUtf8(system.machine)},
             {QStringLiteral("Processor Name"), procValue(cpuInfo, QStringLiteral("model name"))},
             {QStringLiteral("Total Number of Cores"), QString::number(cpuInfo.count(QRegularExpression(
                                                           QStringLiteral("^processor\\s*:"),
                                                           QRegularExpression::MultilineOption)))},
             {QStringLiteral("Memory"), procValue(memInfo, QStringLiteral("MemTotal"))},
             {QStringLiteral("Load Average"), load.mid(0, 3).join(u' ')}}};
}

ProfileSection softwareSection()
{
    utsname system{};
    uname(&system);
    // /proc/uptime holds two numbers, and the first is the seconds since boot: "3507.47 2343.90"
    // gives 3507.47.
    return {QStringLiteral("SPSoftwareDataType"), QStringLiteral("Software"),
            {{QStringLiteral("System Version"), osReleaseValue(QStringLiteral("PRETTY_NAME"))},
             {QStringLiteral("Kernel Version"),
              QStringLiteral("%1 %2").arg(QString::fromUtf8(system.sysname), QString::fromUtf8(system.release))},
             {QStringLiteral("Computer Name"), QString::fromUtf8(system.nodename)},
             {QStringLiteral("Seconds since boot"),
              fileText(QStringLiteral("/proc/uptime")).section(u' ', 0, 0)}}};
}

// One entry per item of a /sys folder, valued by a file inside each item.
ProfileSection sysFolderSection(const QString& dataType, const QString& title, const QString& folder,
                                const QString& valueFile)
{
    ProfileSection section{dataType, title, {}};
    // The entries here are mostly links to device folders, which QDir::Dirs includes; sorting by
    // name keeps the order steady between calls.
    for (const QString& item : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString value = fileText(folder + u'/' + item + u'/' + valueFile).trimmed();
        // Items without the value file are left out, such as USB interfaces, which have no product
        // name of their own.
        if (!value.isEmpty())
            section.entries.append({item, value});
    }
    return section;
}

ProfileSection audioSection()
{
    ProfileSection section{QStringLiteral("SPAudioDataType"), QStringLiteral("Audio"), {}};
    // Matches " 0 [PCH ]: HDA-Intel - HDA Intel PCH" as card 0 with the text after the colon. The
    // second line the kernel writes for a card has no bracketed name and is passed over.
    const QRegularExpression card(QStringLiteral("^\\s*(\\d+)\\s*\\[[^\\]]*\\]:\\s*(.*)$"),
                                  QRegularExpression::MultilineOption);
    for (const auto& match : card.globalMatch(fileText(QStringLiteral("/proc/asound/cards"))))
        section.entries.append({QStringLiteral("Card %1").arg(match.captured(1)), match.captured(2).trimmed()});
    return section;
}

ProfileSection memorySection()
{
    const QString memInfo = fileText(QStringLiteral("/proc/meminfo"));
    ProfileSection section{QStringLiteral("SPMemoryDataType"), QStringLiteral("Memory"), {}};
    for (const QString& key : {QStringLiteral("MemTotal"), QStringLiteral("MemAvailable"), QStringLiteral("SwapTotal")})
        section.entries.append({key, procValue(memInfo, key)});
    return section;
}

QList<ProfileSection> profileSections(bool useOnlyHardwareDataTypes)
{
    if (useOnlyHardwareDataTypes)
        return {hardwareSection()};
    // This order is the order of the output in both forms, and the tests look sections up by their
    // position.
    return {hardwareSection(),
            sysFolderSection(QStringLiteral("SPNetworkDataType"), QStringLiteral("Network"),
                             QStringLiteral("/sys/class/net"), QStringLiteral("operstate")),
            softwareSection(),
            audioSection(),
            memorySection(),
            sysFolderSection(QStringLiteral("SPUSBDataType"), QStringLiteral("USB"),
                             QStringLiteral("/sys/bus/usb/devices"), QStringLiteral("product"))};
}

QString profileText(const QList<ProfileSection>& sections)
{
    QString text;
    for (const ProfileSection& section : sections) {
        text += section.title + QStringLiteral(":\n\n");
        // A section without entries still shows its title. Key and value go in by one arg() call,
        // so a "%1" inside a key is not taken for a placeholder.
        for (const auto& [key, value] : section.entries)
            text += QStringLiteral("    %1: %2\n").arg(key, value);
        text += u'\n';
    }
    return text;
}

QString profileXml(const QList<ProfileSection>& sections)
{
    QVariantList dataTypes;
    for (const ProfileSection& section : sections) {
        // The map sorts the entries by key, so the XML form does not keep the order of the plain
        // text, and a repeated key would keep its last value.
        QVariantMap item;
        for (const auto& [key, value] : section.entries)
            item.insert(key, value);
        dataTypes.append(QVariantMap{{QStringLiteral("_dataType"), section.dataType},
                                     {QStringLiteral("_items"), QVariantList{item}}});
    }
    // If the list cannot be written as XML, the result is an empty string.
    return QString::fromUtf8(PropertyList::toXml(dataTypes).value_or(QByteArray()));
}

} // namespace

QString Diagnostics::systemProfileStringUseXmlUseOnlyHardwareDataTypes(bool useXml, bool useOnlyHardwareDataTypes)
{
    const QList<ProfileSection> sections = profileSections(useOnlyHardwareDataTypes);
    return useXml ? profileXml(sections) : profileText(sections);
}

// The three parts are filled in by one arg() call, so a percent sign in the endpoint or profile is
// not taken for a placeholder.
QString Diagnostics::diagnosticInformation(const std::optional<QString>& endpoint)
{
    // FFmpeg is the media framework here; support wants the version that
    // runs, which a distribution's security updates change.
    return QStringLiteral("Endpoint: %1\nMedia Library Version: FFmpeg %2\n%3")
        .arg(endpoint.value_or(nullText), QString::fromUtf8(av_version_info()),
             systemProfileStringUseXmlUseOnlyHardwareDataTypes(false, false));
}
