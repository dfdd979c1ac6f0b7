#pragma once

#include <optional>

// Where the details form is shown; the raw value is the height of each optional row.
enum class DetailsViewParentType {
    PreRecorder,
    PostRecorder,
    PostRecorderSubmit,
};

double rawValue(DetailsViewParentType type);
std::optional<DetailsViewParentType> detailsViewParentTypeFromRawValue(double rawValue);
