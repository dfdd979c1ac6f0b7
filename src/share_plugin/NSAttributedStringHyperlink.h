#pragma once

#include <QString>
#include <QUrl>

namespace VorleskTavrin {

// Attributed texts are rich text: escaped plain text and links.
class NSAttributedStringHyperlink
{
public:
    static QString plainText(const QString& text);
    // The whole text as a blue, underlined link to the address.
    static QString hyperlinkFromString(const QString& text, const QUrl& url);
};

} // namespace VorleskTavrin
