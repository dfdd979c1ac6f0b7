#pragma once

#include <string>

namespace QVXCapture {

// One slide of the presentation program, as its poller reports it.
struct SlideInfo {
    int number = 0;
    std::string title;
    std::string body;
    std::string notes;
};

} // namespace QVXCapture
