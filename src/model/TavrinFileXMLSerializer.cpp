/*
 * Translates between file objects and their XML elements. Writing picks the attributes by the
 * file's type, and reading uses the type again to choose the class to build. The folder is not
 * stored: writing keeps the bare name and reading joins it to the folder the caller gives.
 */
#include "TavrinFileXMLSerializer.h"

#include "StringConversions.h"
#include "TavrinVideoFile.h"

#include <QFileInfo>

namespace {

const QString typeAttribute = QStringLiteral("type");
const QString orderAttribute = QStringLiteral("order");
const QString durationAttribute = QStringLiteral("fileDuration");
const QString heightAttribute = QStringLiteral("fileHeight");
const QString widthAttribute = QStringLiteral("fileWidth");

// Sizes are stored as whole pixels, passing through single precision.
QString pixels(qreal length)
{
    // The fraction is cut off, not rounded: 1079.6 becomes "1079".
    return QString::number(int(float(length)));
}

quint64 unsignedAttribute(const XmlElement& element, const QString& name)
{
    // Negative numbers are clamped before the cast; otherwise -5 would turn into
    // 18446744073709551611.
    return quint64(std::max<qint64>(0, StringConversions::qvxLongLongValue(element.valueForAttributeName(name))));
}

// The list stores names only; anything that would lead out of the folder is refused.
QString fileInFolder(const QString& text, const QString& folder)
{
    const QString name = QFileInfo(text).fileName();
    // A text with a folder part differs from its own file name: "a/b.mp4" gives "b.mp4" and is
    // refused. "." and ".." equal their file names, so they need their own test.
    if (name.isEmpty() || name != text || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QString();
    return folder + u'/' + name;
}

void addMediaAttributes(XmlElement& element, const TavrinFile& file)
{
    const auto* media = dynamic_cast<const TavrinMediaFile*>(&file);
    // The type alone does not prove the class: a plain TavrinFile may carry the screen type, and
    // it is written with duration 0.
    element.setAttribute(durationAttribute, StringConversions::stringFromNSUInteger(media ? media->durationInMilliseconds() : 0));
}

void addPictureAttributes(XmlElement& element, const TavrinFile& file)
{
    const auto* video = dynamic_cast<const TavrinVideoFile*>(&file);
    const QSizeF resolution = video ? video->resolution() : QSizeF(0, 0);
    element.setAttribute(heightAttribute, pixels(resolution.height()));
    element.setAttribute(widthAttribute, pixels(resolution.width()));
}

} // namespace

bool TavrinFileXMLSerializer::isStorableType(TavrinFileType type)
{
    // Keep these types in step with the switch in fileFromXMLRepresentation(), or an element that
    // was written could not be read back.
    switch (type) {
    case TavrinFileTypeScreen:
    case TavrinFileTypeCamera:
    case TavrinFileTypeSystemAudio:
    case TavrinFileTypeTableOfContents:
    case TavrinFileTypeThumbnail:
        return true;
    default:
        return false;
    }
}

XmlElementPtr TavrinFileXMLSerializer::xmlRepresentationForFile(const TavrinFile& file)
{
    const TavrinFileType type = file.type();
    if (!isStorableType(type))
        return nullptr;
    XmlElementPtr element = XmlElement::create(QStringLiteral("file"));
    element->setText(QFileInfo(file.path()).fileName());
    element->setAttribute(typeAttribute, QString::number(type));
    if (type != TavrinFileTypeThumbnail)
        element->setAttribute(orderAttribute, StringConversions::stringFromNSUInteger(file.sequence()));
    if (type == TavrinFileTypeScreen || type == TavrinFileTypeCamera || type == TavrinFileTypeSystemAudio)
        addMediaAttributes(*element, file);
    if (type == TavrinFileTypeScreen || type == TavrinFileTypeCamera)
        addPictureAttributes(*element, file);
    return element;
}

TavrinFilePtr TavrinFileXMLSerializer::fileFromXMLRepresentation(const XmlElement& element, const QString& folder)
{
    const QString path = fileInFolder(element.text(), folder);
    if (path.isNull())
        return nullptr;
    // The enumeration has a fixed underlying type, so a number without a name is still a valid
    // value and falls to the default case below.
    const auto type = TavrinFileType(StringConversions::qvxLongLongValue(element.valueForAttributeName(typeAttribute)));
    const quint64 order = unsignedAttribute(element, orderAttribute);
    const quint64 duration = unsignedAttribute(element, durationAttribute);
    switch (type) {
    case TavrinFileTypeScreen:
    case TavrinFileTypeCamera: {
        const QSizeF resolution(qreal(unsignedAttribute(element, widthAttribute)),
                                qreal(unsignedAttribute(element, heightAttribute)));
        return TavrinVideoFile::create(path, type, order, resolution, duration);
    }
    case TavrinFileTypeSystemAudio:
        // The overload with a duration is chosen on purpose: it keeps the stored value, where the
        // shorter one would open the movie.
        return TavrinMediaFile::create(path, type, order, duration);
    case TavrinFileTypeTableOfContents:
    case TavrinFileTypeThumbnail:
        return TavrinFile::create(path, type, order);
    default:
        return nullptr;
    }
}
