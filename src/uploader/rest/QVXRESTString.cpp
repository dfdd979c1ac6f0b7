/*
 * Percent-encodes the UTF-8 bytes of a text.
 */
#include "QVXRESTString.h"

#include <QByteArray>

QString stringByQVXUrlEncoding(const QString& text)
{
    // Qt keeps the tilde unless it is listed here.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~")));
}
