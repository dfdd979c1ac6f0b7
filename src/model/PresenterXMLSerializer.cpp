/*
 * Maps a presenter to an element with four attributes and back. The names "username" and
 * "fullname" differ from those of the offline cache, so an element of one form does not read
 * correctly as the other.
 */
#include "PresenterXMLSerializer.h"

namespace {

const QString userNameAttribute = QStringLiteral("username");
const QString fullNameAttribute = QStringLiteral("fullname");
const QString emailAttribute = QStringLiteral("email");
const QString authCodeAttribute = QStringLiteral("authCode");

} // namespace

XmlElementPtr PresenterXMLSerializer::xmlRepresentationForPresenter(const Presenter& presenter)
{
    XmlElementPtr element = XmlElement::create(QStringLiteral("presenter"));
    element->setAttribute(userNameAttribute, presenter.userName());
    element->setAttribute(fullNameAttribute, presenter.fullName());
    element->setAttribute(emailAttribute, presenter.emailAddress());
    element->setAttribute(authCodeAttribute, presenter.authCode());
    // Added without content because a Presenter holds no presentations.
    element->addChild(XmlElement::create(QStringLiteral("presentations")));
    return element;
}

// An absent user name arrives as an empty string, so the result is a guest, whereas
// Presenter::fromXMLCache() would leave it null. The folder tree is made from an empty map and so
// is not null.
PresenterPtr PresenterXMLSerializer::presenterFromXMLRepresentation(const XmlElement& element)
{
    return Presenter::create(element.valueForAttributeName(userNameAttribute),
                             element.valueForAttributeName(fullNameAttribute),
                             element.valueForAttributeName(emailAttribute),
                             element.valueForAttributeName(authCodeAttribute), {},
                             TavrinFolder::fromDictionary(QVariantMap()));
}
