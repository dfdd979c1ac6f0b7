/*
 * Holds one answer as optional results plus an error code and text. Raw bytes go through the
 * parser in one piece and must form an rsp document before the results are kept; ready-made
 * results skip that check. Both ways then look for an err entry. The typed accessors all start
 * from valueForTag and test the stored type instead of converting it.
 */
#include "QVXRESTResponse.h"

#include "QVXRESTErrorCodes.h"
#include "QVXRESTResponseParser.h"
#include "StringConversions.h"

#include <QDebug>

QVXRESTResponse::QVXRESTResponse(const QByteArray& data, const QString& serverUrl)
{
    QVXRESTResponseParser parser;
    parser.addData(data);
    const bool complete = parser.finish();
    // A well-formed rsp root without attributes is refused too. Returning early leaves m_results
    // unset, which differs from an answer with no children: that one has an empty dictionary.
    if (!complete || parser.rootName() != QLatin1String("rsp") || !parser.rootHasAttributes()) {
        m_errorCode = QVXRESTErrorCodes::NotAnRspDocument;
        m_errorString = QVXRESTErrorCodes::notAnRspDocumentMessage(serverUrl, data.isEmpty());
        return;
    }
    m_results = parser.results();
    takeErrorFromResults();
}

QVXRESTResponse::QVXRESTResponse(const QString& errorMessage, int code)
    : m_errorCode(code), m_errorString(errorMessage)
{
}

QVXRESTResponse::QVXRESTResponse(const QVariantMap& results) : m_results(results)
{
    takeErrorFromResults();
}

void QVXRESTResponse::takeErrorFromResults()
{
    // Only an err that became a dictionary counts, as one with attributes does; with plain text
    // alone it is a string and the error code stays 0.
    const auto err = dictionaryForTag(QStringLiteral("err"));
    if (!err)
        return;
    m_errorCode = static_cast<int>(StringConversions::qvxLongLongValue(err->value(QStringLiteral("code")).toString()));
    m_errorString = err->value(QStringLiteral("msg")).toString();
}

QVariant QVXRESTResponse::valueForTag(const QString& tag) const
{
    if (!m_results)
        return {};
    return m_results->value(tag);
}

QString QVXRESTResponse::stringForTag(const QString& tag) const
{
    const auto value = valueForTag(tag);
    // An element with attributes is stored as a dictionary, so it gives an empty text here even if
    // it holds text.
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString();
}

std::optional<QVariantMap> QVXRESTResponse::dictionaryForTag(const QString& tag) const
{
    const auto value = valueForTag(tag);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

std::optional<QVariantList> QVXRESTResponse::listForTag(const QString& tag) const
{
    const auto holder = dictionaryForTag(tag);
    if (!holder || holder->isEmpty())
        return std::nullopt;
    // Two profile children are already stored as a list under their name; a single one is stored
    // bare and gets wrapped, so callers can loop either way.
    const auto children = holder->first();
    if (children.typeId() == QMetaType::QVariantList)
        return children.toList();
    return QVariantList{children};
}

std::optional<QVariantMap> QVXRESTResponse::errorDictionary() const
{
    if (m_errorCode == 0)
        return std::nullopt;
    return QVariantMap{{QStringLiteral("code"), m_errorCode}, {QStringLiteral("msg"), m_errorString}};
}

QString QVXRESTResponse::description() const
{
    QString resultsText;
    QDebug(&resultsText) << (m_results ? QVariant(*m_results) : QVariant());
    return QStringLiteral("{ data = %1\n, errorCode=%2, errorString=%3 }")
        .arg(resultsText)
        .arg(m_errorCode)
        .arg(m_errorString);
}
