#include "LoginCallbackParser.h"

QMap<QString, QString> LoginCallbackParser::resultsOfUrl(const QUrl& url)
{
    QMap<QString, QString> results;
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return results;
    for (const QString& piece : query.split(u'&')) {
        const QStringList parts = piece.split(u'=');
        if (parts.size() != 2)
            continue;
        // The development server and the web login encode every value; a
        // plus is kept as it is, since the callback is not a form post.
        results.insert(QUrl::fromPercentEncoding(parts[0].toUtf8()), QUrl::fromPercentEncoding(parts[1].toUtf8()));
    }
    return results;
}

QMap<QString, QString> LoginCallbackParser::resultsOfRequestLine(const QString& requestLine)
{
    for (const QString& word : requestLine.split(u' ')) {
        if (!word.contains(QLatin1String("success")))
            continue;
        const QUrl url(QStringLiteral("http://placeholder.invalid") + word, QUrl::StrictMode);
        if (url.isValid())
            return resultsOfUrl(url);
    }
    return {};
}
