/*
 * Joins value parts, then data parts, then the closing boundary into one byte array, each group in
 * key order. The body and the content type share kBoundary, so a receiver can split the one by the
 * other.
 */
#include "QVXRESTMultipartBody.h"

const QByteArray QVXRESTMultipartBody::kBoundary = QByteArrayLiteral("ZQENTERPRISE_MIME_200612081242");

QByteArray QVXRESTMultipartBody::build(const QVariantMap& valueParameters,
                                       const QMap<QString, QByteArray>& dataParameters)
{
    qsizetype dataSize = 0;
    for (const auto& bytes : dataParameters)
        dataSize += bytes.size();

    QByteArray body;
    // The size is only an estimate: 256 bytes for each part's headers and one more share for the
    // closing line. Longer value texts still fit, because the array grows.
    body.reserve(dataSize + 256 * (valueParameters.size() + dataParameters.size() + 1));
    for (auto it = valueParameters.cbegin(); it != valueParameters.cend(); ++it) {
        body += "--" + kBoundary + "\n";
        body += "Content-Disposition: form-data; name=\"" + it.key().toUtf8() + "\"\n\n";
        body += it.value().toString().toUtf8() + "\n";
    }
    for (auto it = dataParameters.cbegin(); it != dataParameters.cend(); ++it) {
        const auto name = it.key().toUtf8();
        body += "--" + kBoundary + "\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name + "\"\n";
        body += "Content-Type: application/octet-stream\n\n";
        body += it.value();
        body += "\r\n";
    }
    body += "--" + kBoundary + "--\n";
    return body;
}

QByteArray QVXRESTMultipartBody::contentType()
{
    return "multipart/form-data; boundary=" + kBoundary;
}
