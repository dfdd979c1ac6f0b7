/*
 * Turns stored caption numbers into enumerators, refusing unknown ones, and supplies the titles
 * shown for them.
 */
#include "TavrinCaptions.h"

#include "LocalizedString.h"

std::optional<TavrinCaptions> tavrinCaptionsFromRawValue(qint64 rawValue)
{
    switch (rawValue) {
    case qint64(TavrinCaptions::noCaptions):
        return TavrinCaptions::noCaptions;
    case qint64(TavrinCaptions::generateCaptions):
        return TavrinCaptions::generateCaptions;
    default:
        return std::nullopt;
    }
}

const QStringList& CaptionTypes()
{
    // Filled on the first call and then kept. The order must follow the raw values: index 1 is
    // generateCaptions.
    static const QStringList titles{LocalizedString::fromTable(LocalizedString::defaultTable, "No Captions"),
                                    LocalizedString::fromTable(LocalizedString::defaultTable, "Generate Captions")};
    return titles;
}
