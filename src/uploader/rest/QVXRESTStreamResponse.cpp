/*
 * Stores the bytes in the base response's results and reads them back by tag.
 */
#include "QVXRESTStreamResponse.h"

QVXRESTStreamResponse::QVXRESTStreamResponse(const QByteArray& data)
    : QVXRESTResponse(QVariantMap{{QStringLiteral("data"), data}})
{
}

QByteArray QVXRESTStreamResponse::data() const
{
    return valueForTag(QStringLiteral("data")).toByteArray();
}
