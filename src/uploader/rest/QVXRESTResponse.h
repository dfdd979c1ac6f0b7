#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// One answer of the server: the results made from the children of its `rsp`
// root element, and the error it carries (the `err` element, or a client code).
class QVXRESTResponse {
public:
    // Parses an answer; one that is not an `rsp` document carries NotAnRspDocument.
    QVXRESTResponse(const QByteArray& data, const QString& serverUrl);
    QVXRESTResponse(const QString& errorMessage, int code);
    explicit QVXRESTResponse(const QVariantMap& results);
    virtual ~QVXRESTResponse() = default;

    const std::optional<QVariantMap>& results() const { return m_results; }
    // The entry of that name; a null value when it is missing or was an empty element.
    QVariant valueForTag(const QString& tag) const;
    QString stringForTag(const QString& tag) const;
    std::optional<QVariantMap> dictionaryForTag(const QString& tag) const;
    // For an element holding children of one name: those children as a list.
    std::optional<QVariantList> listForTag(const QString& tag) const;

    int errorCode() const { return m_errorCode; }
    const QString& errorString() const { return m_errorString; }
    bool error() const { return m_errorCode != 0; }
    std::optional<QVariantMap> errorDictionary() const;
    QString description() const;

protected:
    void setResults(QVariantMap results) { m_results = std::move(results); }

private:
    void takeErrorFromResults();

    std::optional<QVariantMap> m_results;
    int m_errorCode = 0;
    QString m_errorString;
};
