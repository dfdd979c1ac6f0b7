#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace VorleskTavrin {

// A login. The password lives only in the host's password store; the
// authorisation code is never stored at all.
class TavrinAuthenticationInfo
{
public:
    static constexpr char keychainServiceName[] = "Vorlesk Tavrin Sharing Plug-in";

    TavrinAuthenticationInfo() = default;
    explicit TavrinAuthenticationInfo(const QVariantMap& dictionary);
    static std::shared_ptr<TavrinAuthenticationInfo> authenticationInfoWithDictionary(const QVariantMap& dictionary);

    // Writes the password to the host's store as it goes.
    QVariantMap serializeToDictionary();
    void readSecureDataFromKeychain();
    void writeSecureDataToKeychain();

    QString authCode() const;
    void setAuthCode(const QString& authCode);
    QString email() const;
    void setEmail(const QString& email);
    QString fullName() const;
    void setFullName(const QString& fullName);
    QString userName() const;
    void setUserName(const QString& userName);
    // Read from the host's store while none is held.
    QString password();
    void setPassword(const QString& password);

private:
    mutable std::mutex m_mutex;
    QString m_authCode;
    QString m_email;
    QString m_fullName;
    QString m_userName;
    QString m_password;
};

using TavrinAuthenticationInfoPtr = std::shared_ptr<TavrinAuthenticationInfo>;

} // namespace VorleskTavrin
