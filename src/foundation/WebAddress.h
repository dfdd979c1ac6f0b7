#pragma once

#include <QUrl>

// Addresses the system hands to the browser. Any other scheme would start
// whatever handler the desktop has for it, with text from outside.
class WebAddress
{
public:
    // A valid http or https address with a host.
    static bool isWebAddress(const QUrl& url);
};
