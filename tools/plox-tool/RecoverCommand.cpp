#include "RecoverCommand.h"

#include "CommandLine.h"
#include "Recoverer.h"

#include <cstdio>

namespace ploxtool {

namespace {

// Prints each whole percent once.
class ProgressPrinter : public PLOX::Recoverer::Observer {
public:
    void recovererProgress(double fraction) override
    {
        const int percent = static_cast<int>(fraction * 100);
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        std::printf("progress %d%%\n", percent);
        std::fflush(stdout);
    }

private:
    int m_lastPercent = -1;
};

} // namespace

std::string RecoverCommand::usage() const
{
    return "recover DATA BIF OUT\n"
           "      rebuilds a recording interrupted by a crash from its data file and backup index into a\n"
           "      new file OUT, printing the progress; the inputs are only read";
}

int RecoverCommand::run(const std::vector<std::string>& arguments)
{
    const CommandLine line(arguments, {}, {});
    if (line.positional().size() != 3)
        throw CommandLine::UsageError("needs a data file, its backup index and an output file");
    const auto& paths = line.positional();
    ProgressPrinter progress;
    if (!PLOX::Recoverer(paths[0], paths[1], paths[2]).recover(&progress)) {
        std::fprintf(stderr, "plox-tool recover: nothing to recover: an input is missing, unreadable or empty\n");
        return 1;
    }
    std::printf("recovered %s\n", paths[2].c_str());
    return 0;
}

} // namespace ploxtool
