/*
 * Reads a presentation from an XML document and writes one back. The constructor loads and parses
 * the file once, and presentation() builds a new object from that tree on each call. For writing,
 * setPresentation() replaces the tree in memory and commit() then saves it, so the two must be
 * called in that order. Reading is lenient about missing values but gives up on negative counts;
 * whether the result can be uploaded is left to TavrinPresentation::isValidWithError().
 */
#include "TavrinPluginXmlDataContext.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace VorleskTavrin {
namespace {
// A host's document is a few kilobytes; anything far larger is not one.
constexpr qint64 maximumDocumentSize = 4 * 1024 * 1024;

// When a name occurs more than once the last element wins; without any, the result is null.
XmlElementPtr lastChild(const XmlElement& parent, const QString& name)
{
    const std::vector<XmlElementPtr> children = parent.childElements(name);
    return children.empty() ? nullptr : children.back();
}

QString lastChildText(const XmlElement& parent, const QString& name)
{
    const XmlElementPtr child = lastChild(parent, name);
    return child ? child->text() : QString();
}

// The leading decimal digits of a text, as a 32-bit count: 0 without digits,
// the largest count past it. Negative numbers have no meaning here.
std::optional<quint32> leadingCount(const QString& text)
{
    // Examples: "12.5" gives 12, "+7" gives 7, an empty text gives 0 and "-5" gives nothing.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'-'))
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : trimmed.mid(trimmed.startsWith(u'+') ? 1 : 0)) {
        if (c < u'0' || c > u'9')
            break;
        // Capping at 2147483647 after every digit keeps the next multiplication by ten well inside
        // 64 bits, however long the text is.
        value = std::min<quint64>(value * 10 + quint64(c.unicode() - u'0'), std::numeric_limits<qint32>::max());
    }
    return quint32(value);
}

QByteArray readDocument(const QUrl& url)
{
    QFile file(url.toLocalFile());
    // An unreadable, oversized or non-local file gives the same empty result as an empty one.
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly) || file.size() > maximumDocumentSize)
        return {};
    // The read is capped as well, in case the file has grown since its size was checked.
    return file.read(maximumDocumentSize);
}
} // namespace

TavrinPluginXmlDataContext::TavrinPluginXmlDataContext(const QUrl& url) : m_filePath(url)
{
    const QByteArray data = readDocument(url);
    // Without data the tree stays null, which presentation() and commit() report as failure.
    if (!data.isEmpty())
        m_document = XmlElement::parseDocument(data);
}

QString TavrinPluginXmlDataContext::startTimeText(const QDateTime& time)
{
    // An invalid time has an empty text, leaving just the zone; startTimeFromText() turns that
    // back into an invalid time.
    return QLocale::c().toString(time.toUTC(), QLatin1String(startTimeFormat)) + QStringLiteral(" +0000");
}

QDateTime TavrinPluginXmlDataContext::startTimeFromText(const QString& text)
{
    // "yyyy-MM-dd HH:mm:ss +hhmm": the zone is required.
    const QString trimmed = text.trimmed();
    // The last space separates the zone from the date and time, which contain a space themselves.
    const qsizetype space = trimmed.lastIndexOf(u' ');
    const QString zone = trimmed.mid(space + 1);
    // The length is checked before the first character is looked at, so an empty zone is never
    // indexed.
    if (space < 0 || zone.size() != 5 || (zone[0] != u'+' && zone[0] != u'-'))
        return {};
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = zone.mid(1, 2).toInt(&hoursOk);
    const int minutes = zone.mid(3, 2).toInt(&minutesOk);
    const QString digits = zone.mid(1);
    // toInt() accepts a sign, so a zone such as "++1+2" would pass without this check.
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!allDigits || !hoursOk || !minutesOk || hours > 23 || minutes > 59)
        return {};
    QDateTime local = QLocale::c().toDateTime(trimmed.left(space), QLatin1String(startTimeFormat));
    if (!local.isValid())
        return {};
    const int offset = (zone[0] == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    // Setting the zone keeps the clock reading and changes the instant: 14:03:12 with +0100 has an
    // offset of 3600 seconds and becomes 13:03:12 UTC.
    local.setTimeZone(QTimeZone(offset));
    return local.toUTC();
}

TavrinPresentationPtr TavrinPluginXmlDataContext::presentation() const
{
    if (!m_document)
        return nullptr;
    auto presentation = std::make_shared<TavrinPresentation>();
    // The root's name and version attributes are not checked. A missing section is no error and
    // leaves the defaults in place.
    const XmlElementPtr files = lastChild(*m_document, QStringLiteral("files"));
    if (files && !addScreenRecordingFilesFromElement(*files, *presentation))
        return nullptr;
    const XmlElementPtr details = lastChild(*m_document, QStringLiteral("presentationDetails"));
    if (details && !addPresentationDetailsFromElement(*details, *presentation))
        return nullptr;
    // A document without a files section still gets an XMP entry, with an empty address. That
    // entry makes validation fail with the file path error, whereas a null XMP file would be
    // passed over.
    if (!presentation->XMPFile())
        presentation->setXMPFile(TavrinXMPFile::xmpFileWithPath(QUrl()));
    return presentation;
}

bool TavrinPluginXmlDataContext::addScreenRecordingFilesFromElement(const XmlElement& files,
                                                                   TavrinPresentation& presentation)
{
    if (const XmlElementPtr screen = lastChild(files, QStringLiteral("screen"))) {
        for (const XmlElementPtr& file : screen->childElements(QStringLiteral("file"))) {
            // A missing attribute counts as 0; only a negative number makes the document
            // unreadable.
            const auto duration = leadingCount(file->attribute(QStringLiteral("duration")));
            const auto width = leadingCount(file->attribute(QStringLiteral("width")));
            const auto height = leadingCount(file->attribute(QStringLiteral("height")));
            if (!duration || !width || !height)
                return false;
            // The sequence attribute is ignored: the presentation numbers files in the order they
            // are added, which is document order.
            presentation.addScreenRecordingFile(QUrl(file->text().trimmed()), *duration, *width, *height);
        }
    }
    const QString xmp = lastChildText(files, QStringLiteral("xmp")).trimmed();
    presentation.setXMPFile(TavrinXMPFile::xmpFileWithPath(xmp.isEmpty() ? QUrl() : QUrl(xmp)));
    return true;
}

bool TavrinPluginXmlDataContext::addPresentationDetailsFromElement(const XmlElement& details,
                                                                  TavrinPresentation& presentation)
{
    const XmlElementPtr title = lastChild(details, QStringLiteral("title"));
    const XmlElementPtr description = lastChild(details, QStringLiteral("description"));
    presentation.setTitle(title ? title->text() : QString());
    presentation.setPresentationDescription(description ? description->text() : QString());
    // A missing or malformed time is stored as an invalid one, so the document stays readable but
    // fails validation.
    presentation.setStartTime(startTimeFromText(lastChildText(details, QStringLiteral("startTime"))));
    const auto trimStart = leadingCount(lastChildText(details, QStringLiteral("trimStart")));
    const auto trimEnd = leadingCount(lastChildText(details, QStringLiteral("trimEnd")));
    // Absent trim times read as 0, so this is reached only by negative ones.
    if (!trimStart || !trimEnd)
        return false;
    presentation.setStartTrimTime(*trimStart);
    presentation.setEndTrimTime(*trimEnd);
    return true;
}

void TavrinPluginXmlDataContext::setPresentation(const TavrinPresentation& presentation)
{
    // A fresh tree is started, so nothing of a document read earlier survives. The file on disk is
    // untouched until commit().
    m_document = XmlElement::create(QStringLiteral("tavrin"));
    m_document->setAttribute(QStringLiteral("appversion"), QStringLiteral("1.0"));
    m_document->setAttribute(QStringLiteral("docversion"), QStringLiteral("1.0"));
    m_document->addChild(makeScreenRecordingElementFromPresentation(presentation));
    m_document->addChild(makePresentationDetailsElementFromPresentation(presentation));
}

XmlElementPtr TavrinPluginXmlDataContext::makeScreenRecordingElementFromPresentation(const TavrinPresentation& presentation)
{
    const XmlElementPtr files = XmlElement::create(QStringLiteral("files"));
    const XmlElementPtr screen = XmlElement::create(QStringLiteral("screen"));
    for (const TavrinScreenRecordingFilePtr& media : presentation.screenRecordingFiles()) {
        const XmlElementPtr file = XmlElement::create(QStringLiteral("file"));
        file->setAttribute(QStringLiteral("duration"), QString::number(media->durationInMilliseconds()));
        // Fixed notation without decimals suits leadingCount(); the default format would write
        // 1234567 as "1.23457e+06", which reads back as 1.
        file->setAttribute(QStringLiteral("width"), QString::number(media->resolution().width(), 'f', 0));
        file->setAttribute(QStringLiteral("height"), QString::number(media->resolution().height(), 'f', 0));
        file->setAttribute(QStringLiteral("sequence"), QString::number(media->sequence()));
        // Full encoding turns a space into %20, and QUrl decodes it again on reading.
        file->setText(media->path().toString(QUrl::FullyEncoded));
        screen->addChild(file);
    }
    files->addChild(screen);
    const QUrl xmp = presentation.XMPFile() ? presentation.XMPFile()->path() : QUrl();
    // The element is written even without an XMP file; its empty text then reads back as an entry
    // with an empty address.
    files->addTextChild(QStringLiteral("xmp"), xmp.toString(QUrl::FullyEncoded));
    return files;
}

XmlElementPtr TavrinPluginXmlDataContext::makePresentationDetailsElementFromPresentation(const TavrinPresentation& presentation)
{
    const XmlElementPtr details = XmlElement::create(QStringLiteral("presentationDetails"));
    details->addTextChild(QStringLiteral("title"), presentation.title());
    details->addTextChild(QStringLiteral("description"), presentation.presentationDescription());
    // Trim times are written in full, but the reader caps them at 2147483647 milliseconds.
    details->addTextChild(QStringLiteral("trimStart"), QString::number(presentation.startTrimTime()));
    details->addTextChild(QStringLiteral("trimEnd"), QString::number(presentation.endTrimTime()));
    details->addTextChild(QStringLiteral("startTime"), startTimeText(presentation.startTime()));
    return details;
}

bool TavrinPluginXmlDataContext::commit()
{
    if (!m_document || !m_filePath.isLocalFile())
        return false;
    // QSaveFile replaces the target only when commit() succeeds, so a failed write leaves the
    // previous document intact.
    QSaveFile file(m_filePath.toLocalFile());
    return file.open(QIODevice::WriteOnly) && file.write(m_document->toDocument()) >= 0 && file.commit();
}

} // namespace VorleskTavrin
