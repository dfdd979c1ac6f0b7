/*
 * Converts between the details form's type and a row height, with one switch serving both
 * directions.
 */
#include "DetailsViewParentType.h"

double rawValue(DetailsViewParentType type)
{
    switch (type) {
    case DetailsViewParentType::PreRecorder:
        return 45;
    case DetailsViewParentType::PostRecorder:
        return 35;
    case DetailsViewParentType::PostRecorderSubmit:
        return 36;
    }
    return 0;
}

std::optional<DetailsViewParentType> detailsViewParentTypeFromRawValue(double raw)
{
    // Searches the types through rawValue(), so 36 gives PostRecorderSubmit and 40 gives nothing;
    // the heights must stay distinct.
    for (const auto type : {DetailsViewParentType::PreRecorder, DetailsViewParentType::PostRecorder,
                             DetailsViewParentType::PostRecorderSubmit}) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}
