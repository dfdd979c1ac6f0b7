/*
 * Builds a signing text from the secret key and the call's parameters, hashes it and returns the
 * digest as a one-entry map under the signature name. The name has a mutex of its own while the
 * key belongs to the base server, so the two are read one after the other, not as one unit.
 */
#include "QVXRESTSignedServer.h"

#include "CryptoString.h"
#include "QVXRESTString.h"

#include <QStringList>

#include <algorithm>

void QVXRESTSignedServer::setSignatureName(const QString& name)
{
    std::lock_guard lock(m_signatureMutex);
    m_signatureName = name;
}

QString QVXRESTSignedServer::signatureName() const
{
    std::lock_guard lock(m_signatureMutex);
    return m_signatureName;
}

QVariantMap QVXRESTSignedServer::generatedParameters(const QVariantMap& valueParameters) const
{
    const QString name = signatureName();
    const QString key = secretKey();
    if (name.isEmpty() || key.isEmpty())
        return {};
    // A call sent again (endpoint failover) still holds its earlier signature;
    // it is left out, so every sending is signed over the same parameters.
    QStringList names = valueParameters.keys();
    names.removeAll(name);
    std::sort(names.begin(), names.end());
    QString text = key;
    for (const auto& parameter : names) {
        text += parameter;
        const QVariant value = valueParameters.value(parameter);
        // Only string values enter the text; a parameter of another type, such as a byte array, is
        // signed by its name alone.
        if (value.typeId() == QMetaType::QString)
            text += urlEncoding(value.toString());
    }
    return {{name, hashSignature(text)}};
}

QString QVXRESTSignedServer::hashSignature(const QString& text)
{
    return CryptoString::sha1HashedString(text);
}

QString QVXRESTSignedServer::urlEncoding(const QString& value)
{
    return stringByQVXUrlEncoding(value);
}
