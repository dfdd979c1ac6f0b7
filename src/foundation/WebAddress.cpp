/*
 * Accepts a URL only when its validity, scheme and host all pass.
 */
#include "WebAddress.h"

bool WebAddress::isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}
