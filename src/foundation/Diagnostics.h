#pragma once

#include <QString>

#include <optional>

// The diagnostics text that goes with every submission and that the
// diagnostics view shows: the server endpoint, the media framework version
// and a profile of the computer read from /proc, /sys and uname(2).
class Diagnostics
{
public:
    // Plain text, or the XML property-list form (one dictionary per data
    // type with "_dataType" and "_items"); only the hardware section when
    // useOnlyHardwareDataTypes is set.
    static QString systemProfileStringUseXmlUseOnlyHardwareDataTypes(bool useXml, bool useOnlyHardwareDataTypes);
    // The endpoint is the server-status provider's current server address,
    // nothing when it has none.
    static QString diagnosticInformation(const std::optional<QString>& endpoint);
};
