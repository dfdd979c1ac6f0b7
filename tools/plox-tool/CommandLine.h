#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ploxtool {

// Splits a subcommand's arguments into --flags, --options with a value and
// positional arguments. Unknown or incomplete options throw UsageError.
class CommandLine {
public:
    class UsageError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    CommandLine(const std::vector<std::string>& arguments, const std::set<std::string>& flags,
                const std::set<std::string>& options);

    bool hasFlag(const std::string& name) const { return m_flags.count(name) != 0; }
    std::optional<std::string> option(const std::string& name) const;
    // A non-negative number of seconds; throws UsageError when malformed.
    std::optional<double> secondsOption(const std::string& name) const;
    const std::vector<std::string>& positional() const { return m_positional; }

private:
    std::set<std::string> m_flags;
    std::map<std::string, std::string> m_options;
    std::vector<std::string> m_positional;
};

} // namespace ploxtool
