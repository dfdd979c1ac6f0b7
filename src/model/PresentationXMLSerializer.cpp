/*
 * Turns a presentation into a "presentation" element and back, with a fixed text form for its
 * start time. Writing builds the files child first, so a file without an XML form ends the call
 * before the rest is made. Reading fills a new presentation through the same name constants and
 * skips file entries that give no file. Duration and maximum resolution are written but not read
 * back, and dates keep whole seconds only.
 */
#include "PresentationXMLSerializer.h"

#include "StringConversions.h"
#include "TavrinFileXMLSerializer.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

const QString titleElement = QStringLiteral("title");
const QString descriptionElement = QStringLiteral("description");
const QString creationDateElement = QStringLiteral("creationdate");
const QString profileIdElement = QStringLiteral("profileId");
const QString trimStartElement = QStringLiteral("trimstart");
const QString trimEndElement = QStringLiteral("trimend");
const QString diagnosticsElement = QStringLiteral("diagnostics");
const QString uniqueIdElement = QStringLiteral("uniqueId");
const QString fileNameElement = QStringLiteral("fileName");
const QString filesElement = QStringLiteral("files");

// The value becomes a float before it is cut to a whole number: 1279.6 gives 1279, while
// 1919.99999999 rounds to 1920 as a float and stays 1920.
QString resolutionText(const QSizeF& resolution)
{
    return QStringLiteral("%1x%2").arg(long(float(resolution.width()))).arg(long(float(resolution.height())));
}

// Clamps before the cast, because a negative number made unsigned would wrap to a huge time: "-5"
// becomes 0, not 18446744073709551611.
quint64 milliseconds(const XmlElement& element, const QString& name)
{
    return quint64(std::max<qint64>(0, StringConversions::qvxLongLongValue(element.valueForElementName(name))));
}

// Gives null at the first file without an XML form, instead of a list with that file left out. A
// presentation without files yields an empty element, not null.
XmlElementPtr filesElementFor(const TavrinPresentation& presentation)
{
    XmlElementPtr files = XmlElement::create(filesElement);
    for (const TavrinFilePtr& file : presentation.files()) {
        XmlElementPtr entry = TavrinFileXMLSerializer::xmlRepresentationForFile(*file);
        if (!entry)
            return nullptr;
        files->addChild(entry);
    }
    return files;
}

} // namespace

XmlElementPtr PresentationXMLSerializer::xmlResentationForPresentation(const TavrinPresentation& presentation)
{
    const XmlElementPtr files = filesElementFor(presentation);
    if (!files)
        return nullptr;
    XmlElementPtr element = XmlElement::create(QStringLiteral("presentation"));
    element->addTextChild(titleElement, presentation.title());
    element->addTextChild(descriptionElement, presentation.presentationDescription());
    element->addTextChild(QStringLiteral("duration"), StringConversions::stringFromNSUInteger(presentation.durationInMilliseconds()));
    element->addTextChild(QStringLiteral("maxresolution"), resolutionText(presentation.maxResolution()));
    element->addTextChild(creationDateElement, creationDateText(presentation.startTime()));
    element->addTextChild(profileIdElement, presentation.profileId());
    element->addTextChild(trimStartElement, StringConversions::stringFromNSUInteger(presentation.startTrimTime()));
    element->addTextChild(trimEndElement, StringConversions::stringFromNSUInteger(presentation.endTrimTime()));
    element->addTextChild(diagnosticsElement, presentation.diagnostics());
    element->addTextChild(uniqueIdElement, presentation.presentationUniqueId());
    element->addTextChild(fileNameElement, presentation.fileName());
    element->addChild(files);
    return element;
}

TavrinPresentationPtr PresentationXMLSerializer::presentationFromXMLRepresentation(const XmlElement& element,
                                                                                    const QString& folder)
{
    TavrinPresentationPtr presentation = TavrinPresentation::create();
    presentation->setTitle(element.valueForElementName(titleElement));
    presentation->setPresentationDescription(element.valueForElementName(descriptionElement));
    presentation->setStartTime(creationDateFromText(element.valueForElementName(creationDateElement)));
    presentation->setProfileId(element.valueForElementName(profileIdElement));
    presentation->setStartTrimTime(milliseconds(element, trimStartElement));
    presentation->setEndTrimTime(milliseconds(element, trimEndElement));
    presentation->setDiagnostics(element.valueForElementName(diagnosticsElement));
    presentation->setPresentationUniqueId(element.valueForElementName(uniqueIdElement));
    presentation->setFileName(element.valueForElementName(fileNameElement));
    // One unreadable entry does not cost the others here, whereas in writing one such file makes
    // the whole result null.
    for (const XmlElementPtr& files : element.childElements(filesElement)) {
        for (const XmlElementPtr& entry : files->childElements(QStringLiteral("file"))) {
            if (TavrinFilePtr file = TavrinFileXMLSerializer::fileFromXMLRepresentation(*entry, folder))
                presentation->addFile(file);
        }
    }
    return presentation;
}

QString PresentationXMLSerializer::creationDateText(const QDateTime& date)
{
    if (!date.isValid())
        return QStringLiteral("");
    const QDateTime local = date.toLocalTime();
    // Taken from the converted date itself, so it is the offset in force on that day, summer time
    // included, not today's.
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const QChar sign = offsetMinutes < 0 ? u'-' : u'+';
    // The digits come from the absolute value because the sign is written apart: -210 minutes
    // gives "-", 210 / 60 = 3 and 210 % 60 = 30, so "-0330".
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + sign +
           QStringLiteral("%1%2").arg(std::abs(offsetMinutes) / 60, 2, 10, QChar(u'0')).arg(std::abs(offsetMinutes) % 60, 2, 10, QChar(u'0'));
}

QDateTime PresentationXMLSerializer::creationDateFromText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) ([+-])(\d{2})(\d{2})$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return QDateTime();
    // An impossible date such as month 13 passes the pattern but fails to parse here, and its
    // invalid date and time make the result invalid too.
    const QDateTime wallClock = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // For "-0330" this is (3 * 60 + 30) * 60 = 12600, and the sign then makes it -12600.
    const int offsetSeconds = (match.captured(3).toInt() * 60 + match.captured(4).toInt()) * 60;
    const int signedOffset = match.captured(2) == QStringLiteral("-") ? -offsetSeconds : offsetSeconds;
    return QDateTime(wallClock.date(), wallClock.time(), QTimeZone(signedOffset));
}
