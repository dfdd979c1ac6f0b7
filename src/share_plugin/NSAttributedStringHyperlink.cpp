/*
 * Builds rich text fragments, escaping the given text so that characters such as < and & show as
 * themselves.
 */
#include "NSAttributedStringHyperlink.h"

namespace VorleskTavrin {

QString NSAttributedStringHyperlink::plainText(const QString& text)
{
    return text.toHtmlEscaped();
}

QString NSAttributedStringHyperlink::hyperlinkFromString(const QString& text, const QUrl& url)
{
    // Both values go through a single arg call, so a %2F in the address is not taken for the %2
    // placeholder.
    return QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace VorleskTavrin
