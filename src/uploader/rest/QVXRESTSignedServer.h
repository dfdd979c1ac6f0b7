#pragma once

#include "QVXRESTServer.h"

// A server whose calls carry a signature parameter: the SHA-1 of the secret
// key followed by every value parameter's name and encoded value, in sorted
// name order. Without a signature name or a secret key nothing is added.
class QVXRESTSignedServer : public QVXRESTServer {
public:
    using QVXRESTServer::QVXRESTServer;

    void setSignatureName(const QString& name);
    QString signatureName() const;

    QVariantMap generatedParameters(const QVariantMap& valueParameters) const override;

    static QString hashSignature(const QString& text);
    static QString urlEncoding(const QString& value);

private:
    mutable std::mutex m_signatureMutex;
    QString m_signatureName;
};
