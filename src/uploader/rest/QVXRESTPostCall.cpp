/*
 * Passes value and data parameters to the multipart builder.
 */
#include "QVXRESTPostCall.h"

#include "QVXRESTMultipartBody.h"

QByteArray QVXRESTPostCall::buildBody() const
{
    return QVXRESTMultipartBody::build(parameters(), dataParameters());
}
