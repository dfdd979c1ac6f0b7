#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

// Reads the result of a browser login from the callback the browser brings
// to the recorder's loopback listener. The request line is outside input:
// any local process may send one.
class LoginCallbackParser
{
public:
    // The query's entries: split at "&", then at "="; a piece that does not
    // give exactly a key and a value is skipped; a repeated key keeps its last
    // value. Values are percent-decoded after the split.
    static QMap<QString, QString> resultsOfUrl(const QUrl& url);
    // The entries of the target of the first word of the request line that
    // holds "success"; none without such a word.
    static QMap<QString, QString> resultsOfRequestLine(const QString& requestLine);
};
