#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

// The multipart form of a POST call. The server expects its own boundary and
// line feeds (not CR LF) everywhere except after the bytes of a data part.
class QVXRESTMultipartBody {
public:
    static const QByteArray kBoundary;

    static QByteArray build(const QVariantMap& valueParameters,
                            const QMap<QString, QByteArray>& dataParameters);
    static QByteArray contentType();
};
