/*
 * Turns upload profiles into cache elements and back, and supplies the built-in default. The five
 * texts, support flags included, pass through without being parsed. Each attribute name appears
 * once in fromXMLCache and once in serializeToXMLForCache; the two spellings must stay identical,
 * or that field is read back as absent.
 */
#include "Profile.h"

Profile::Profile(QString profileId, QString title, QString profileDescription, QString supportsImages,
                 QString supportsVideos)
    : profileId_(std::move(profileId))
    , title_(std::move(title))
    , profileDescription_(std::move(profileDescription))
    , supportsImages_(std::move(supportsImages))
    , supportsVideos_(std::move(supportsVideos))
{
}

Profile Profile::defaultProfile()
{
    return Profile(QStringLiteral("-1"), QStringLiteral("Upload and Decide Later"), QStringLiteral(""),
                   QStringLiteral("false"), QStringLiteral("true"));
}

Profile Profile::fromXMLCache(const XmlElement& element)
{
    // All five parameters are strings, so the compiler does not notice two swapped arguments; keep
    // the constructor's order.
    return Profile(element.attribute(QStringLiteral("id")), element.attribute(QStringLiteral("title")),
                   element.attribute(QStringLiteral("description")),
                   element.attribute(QStringLiteral("ImageSupport")),
                   element.attribute(QStringLiteral("VideoSupport")));
}

XmlElementPtr Profile::serializeToXMLForCache() const
{
    XmlElementPtr element = XmlElement::create(QStringLiteral("profile"));
    element->setAttribute(QStringLiteral("title"), title_);
    element->setAttribute(QStringLiteral("description"), profileDescription_);
    element->setAttribute(QStringLiteral("ImageSupport"), supportsImages_);
    element->setAttribute(QStringLiteral("VideoSupport"), supportsVideos_);
    element->setAttribute(QStringLiteral("id"), profileId_);
    return element;
}

QString Profile::description() const
{
    // The three-argument form substitutes in one pass, so a title containing "%3" is printed as it
    // stands.
    return QStringLiteral("id: %1 title: %2 profileDescription: %3").arg(profileId_, title_, profileDescription_);
}
