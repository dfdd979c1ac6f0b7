#pragma once

#include <string>
#include <vector>

namespace QVXCapture {

// The displays of one X desktop: its RandR monitors, the same list and order Qt shows as
// screens, so that a display's number means the same everywhere.
class X11Displays {
public:
    struct Monitor {
        std::string name;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool primary = false;
        bool operator==(const Monitor&) const = default;
    };

    // Empty when the X display cannot be reached. A server without RandR monitors gives its
    // whole screen as the one display.
    static std::vector<Monitor> monitors(const std::string& displayName);
};

} // namespace QVXCapture
