#pragma once

#include "Profile.h"

#include <optional>

// Told which profile the presenter picked for a batch submission.
class ProfileSelectorViewControllerDelegate {
public:
    virtual ~ProfileSelectorViewControllerDelegate() = default;
    virtual void selected(const std::optional<Profile>& profile) = 0;
};
