/*
 * Builds the query string from the value parameters with the server's encoder.
 */
#include "QVXRESTGetCall.h"

#include "QVXRESTServer.h"

QString QVXRESTGetCall::urlParameters() const
{
    return QVXRESTServer::generateURLParameters(parameters());
}
