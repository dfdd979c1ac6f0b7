/*
 * Checks the arguments and hands the three paths to PLOX::Recoverer, which reports back through a
 * ProgressPrinter. Wrong arguments throw a UsageError, while a refused overwrite or a failed
 * recovery is explained on stderr and returns 1.
 */
#include "RecoverCommand.h"

#include "CommandLine.h"
#include "Recoverer.h"

#include <cstdio>
#include <filesystem>

namespace ploxtool {

namespace {

// Prints each whole percent once.
class ProgressPrinter : public PLOX::Recoverer::Observer {
public:
    void recovererProgress(double fraction) override
    {
        // The cast truncates, so 0.999 still counts as 99 and 100 is not printed before the
        // fraction reaches 1.
        const int percent = static_cast<int>(fraction * 100);
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        std::printf("progress %d%%\n", percent);
        std::fflush(stdout);
    }

private:
    // Starts at a value that is no real percentage, so that 0% is printed too.
    int m_lastPercent = -1;
};

} // namespace

std::string RecoverCommand::usage() const
{
    return "recover [--force] DATA BIF OUT\n"
           "      rebuilds a recording interrupted by a crash from its data file and backup index into a\n"
           "      new file OUT, printing the progress; the inputs are only read. An existing OUT is\n"
           "      replaced only with --force";
}

int RecoverCommand::run(const std::vector<std::string>& arguments)
{
    const CommandLine line(arguments, {"--force"}, {});
    if (line.positional().size() != 3)
        throw CommandLine::UsageError("needs a data file, its backup index and an output file");
    const auto& paths = line.positional();
    std::error_code ignored;
    // symlink_status looks at the link itself, so a dangling link counts as an existing output. A
    // lookup that fails for another reason, such as denied permission, is not not_found either and
    // also refuses.
    if (!line.hasFlag("--force") && std::filesystem::symlink_status(paths[2], ignored).type() !=
                                        std::filesystem::file_type::not_found) {
        std::fprintf(stderr, "plox-tool recover: %s exists; give --force to replace it\n", paths[2].c_str());
        return 1;
    }
    ProgressPrinter progress;
    if (!PLOX::Recoverer(paths[0], paths[1], paths[2]).recover(&progress)) {
        std::fprintf(stderr, "plox-tool recover: nothing to recover: an input is missing, unreadable or empty\n");
        return 1;
    }
    std::printf("recovered %s\n", paths[2].c_str());
    return 0;
}

} // namespace ploxtool
