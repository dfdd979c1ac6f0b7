/*
 * Sorts arguments in one pass from left to right, using the sets of names the subcommand accepts,
 * and parses option values on request.
 */
#include "CommandLine.h"

#include <cmath>

namespace ploxtool {

CommandLine::CommandLine(const std::vector<std::string>& arguments, const std::set<std::string>& flags,
                         const std::set<std::string>& options)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only a leading "--" marks an option, so "-x" counts as positional.
        if (argument.rfind("--", 0) != 0) {
            m_positional.push_back(argument);
        } else if (flags.count(argument)) {
            m_flags.insert(argument);
        } else if (options.count(argument)) {
            if (i + 1 == arguments.size())
                throw UsageError(argument + " needs a value");
            // The next argument is taken whatever it looks like, even with a leading "--", and is
            // then skipped. A repeated option keeps its last value.
            m_options[argument] = arguments[++i];
        } else {
            throw UsageError("unknown option " + argument);
        }
    }
}

std::optional<std::string> CommandLine::option(const std::string& name) const
{
    const auto found = m_options.find(name);
    if (found == m_options.end())
        return std::nullopt;
    return found->second;
}

std::optional<double> CommandLine::secondsOption(const std::string& name) const
{
    const auto text = option(name);
    if (!text)
        return std::nullopt;
    std::size_t used = 0;
    // The -1 rejects an empty text, where stod throws and used equals the size, both 0.
    double seconds = -1;
    try {
        seconds = std::stod(*text, &used);
    } catch (const std::exception&) {
    }
    // Comparing used with the size refuses trailing text: "2.5s" stops after 3 of 4 characters.
    // stod also accepts "inf" and "nan", hence the isfinite test.
    if (used != text->size() || !std::isfinite(seconds) || seconds < 0)
        throw UsageError(name + " needs a number of seconds, not \"" + *text + "\"");
    return seconds;
}

} // namespace ploxtool
