#pragma once

#include <string>

// A fresh, empty file beside a destination that takes the destination's
// place only when committed, so that a failed rewrite never damages a file
// already there (not even the input, when it is the destination too).
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string& destination);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Empty when no such file could be made.
    const std::string& path() const { return m_path; }
    bool commit();

private:
    std::string m_destination;
    std::string m_path;
    bool m_committed = false;
};
