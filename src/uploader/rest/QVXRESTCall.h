#pragma once

#include "QVXRESTResponse.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <memory>

class QVXRESTServer;

// One request to a server: a method name, value and data parameters, and how
// many attempts and how long each may take. Made by a server, filled,
// performed; performing it again signs it anew.
class QVXRESTCall {
public:
    enum class ResponseKind { Parsed, Stream };

    QVXRESTCall(const QString& method, QVXRESTServer& server, const QVariantMap& options);
    virtual ~QVXRESTCall() = default;
    QVXRESTCall(const QVXRESTCall&) = delete;
    QVXRESTCall& operator=(const QVXRESTCall&) = delete;

    void setSSL(bool usingSSL) { m_usingSSL = usingSSL; }
    bool usingSSL() const { return m_usingSSL; }
    void addParameter(const QString& name, const QVariant& value);
    void addParameter(const QString& name, const QByteArray& data);
    void addParameters(const QVariantMap& parameters);
    void setResponseKind(ResponseKind kind) { m_responseKind = kind; }

    const QVariantMap& parameters() const { return m_parameters; }
    const QMap<QString, QByteArray>& dataParameters() const { return m_dataParameters; }
    QVXRESTServer& server() const { return m_server; }
    int maxNumberOfAttempts() const { return m_maxNumberOfAttempts; }
    int timeOut() const { return m_timeOut; }

    QString generateURL() const;
    // nullptr only when no request can be made from the address.
    std::unique_ptr<QVXRESTResponse> performAndReturnResponse();

protected:
    virtual bool isPost() const = 0;
    virtual QString urlParameters() const = 0;
    virtual QByteArray buildBody() const = 0;

private:
    void addGeneratedParameters();
    QList<QByteArray> requestHeaders(const QByteArray& body) const;
    std::unique_ptr<QVXRESTResponse> responseForAnswer(const QByteArray& answer) const;

    QVXRESTServer& m_server;
    QVariantMap m_parameters;
    QMap<QString, QByteArray> m_dataParameters;
    bool m_usingSSL = false;
    int m_maxNumberOfAttempts;
    int m_timeOut;
    ResponseKind m_responseKind = ResponseKind::Parsed;
};
