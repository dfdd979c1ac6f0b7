/*
 * Checks the element tree mainly by writing a document, parsing it again and comparing the two.
 * The cases cover attribute order, whitespace, escaping and characters that XML forbids. A last
 * test feeds the parser bad input and expects no tree and a reason.
 */
#include "XmlElement.h"

#include <gtest/gtest.h>

TEST(XmlElement, WritesWhatItReadsBack)
{
    XmlElement root(QStringLiteral("list"));
    root.setAttribute(QStringLiteral("b"), QStringLiteral("2"));
    root.setAttribute(QStringLiteral("a"), QStringLiteral("1 & \"one\""));
    // Replaces the first value in place, so the expected order is b=3, then a.
    root.setAttribute(QStringLiteral("b"), QStringLiteral("3"));
    root.addTextChild(QStringLiteral("spaces"), QStringLiteral("  "));
    root.addTextChild(QStringLiteral("text"), QStringLiteral("<x> & y\nz"));
    root.addTextChild(QStringLiteral("empty"), QString());

    const XmlElementPtr reread = XmlElement::parseDocument(root.toDocument());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->attributes(), root.attributes());
    // The root has children, so the indentation added on writing must not come back as its text.
    EXPECT_TRUE(reread->text().isEmpty());
    EXPECT_EQ(reread->valueForElementName(QStringLiteral("spaces")), QStringLiteral("  "));
    EXPECT_EQ(reread->valueForElementName(QStringLiteral("text")), QStringLiteral("<x> & y\nz"));
    EXPECT_EQ(reread->valueForElementName(QStringLiteral("empty")), QStringLiteral(""));
    EXPECT_EQ(reread->valueForElementName(QStringLiteral("missing")), QStringLiteral(""));
    EXPECT_TRUE(reread->attribute(QStringLiteral("missing")).isNull());
    EXPECT_EQ(reread->valueForAttributeName(QStringLiteral("missing")), QStringLiteral(""));
}

TEST(XmlElement, CharactersXmlCannotCarryAreReplacedNotWritten)
{
    XmlElement root(QStringLiteral("r"));
    root.setAttribute(QStringLiteral("a"), QString::fromUtf8("bell\x07"));
    // The control character must be replaced, while the four-byte UTF-8 sequence is one valid
    // character that must survive.
    root.addTextChild(QStringLiteral("t"), QString::fromUtf8("nul\x01 \xF0\x9F\x8E\xA5"));
    const XmlElementPtr reread = XmlElement::parseDocument(root.toDocument());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->valueForAttributeName(QStringLiteral("a")), QStringLiteral("bell\uFFFD"));
    EXPECT_EQ(reread->valueForElementName(QStringLiteral("t")), QString::fromUtf8("nul\xEF\xBF\xBD \xF0\x9F\x8E\xA5"));
}

TEST(XmlElement, RefusesWhatIsNotOneWellFormedDocument)
{
    // In turn: no data, mismatched tags, two roots, no element, and 100 well-formed levels that
    // only the depth limit refuses.
    for (const QByteArray& data : {QByteArray(), QByteArray("<a><b></a>"), QByteArray("<a/><b/>"), QByteArray("text"),
                                   QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100)}) {
        QString error;
        EXPECT_EQ(XmlElement::parseDocument(data, &error), nullptr) << data.left(40).toStdString();
        EXPECT_FALSE(error.isEmpty()) << data.left(40).toStdString();
    }
}
