#pragma once

#include <string>
#include <vector>

namespace ploxtool {

// One subcommand of plox-tool: `plox-tool NAME ARGS...`.
class Command {
public:
    virtual ~Command() = default;
    virtual std::string name() const = 0;
    virtual std::string usage() const = 0;
    // The process exit status; throws std::exception for a failure to report.
    virtual int run(const std::vector<std::string>& arguments) = 0;
};

} // namespace ploxtool
