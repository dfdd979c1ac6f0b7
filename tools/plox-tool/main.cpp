// plox-tool: writes and inspects PLOX recordings from the command line.
#include "Command.h"
#include "CommandLine.h"
#include "DecodeCommand.h"
#include "InfoCommand.h"
#include "RecordCommand.h"
#include "RecoverCommand.h"
#include "StreamsCommand.h"
#include "WriteCommand.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The order here is the order in which the usage text lists the commands. The caller owns them
// through the returned vector.
std::vector<std::unique_ptr<ploxtool::Command>> allCommands()
{
    std::vector<std::unique_ptr<ploxtool::Command>> commands;
    commands.push_back(std::make_unique<ploxtool::WriteCommand>());
    commands.push_back(std::make_unique<ploxtool::InfoCommand>());
    commands.push_back(std::make_unique<ploxtool::DecodeCommand>());
    commands.push_back(std::make_unique<ploxtool::RecordCommand>());
    commands.push_back(std::make_unique<ploxtool::RecoverCommand>());
    commands.push_back(std::make_unique<ploxtool::StreamsCommand>());
    return commands;
}

// On standard output when asked for, else on standard error with status 2.
int printUsage(const std::vector<std::unique_ptr<ploxtool::Command>>& commands, bool asked)
{
    std::FILE* stream = asked ? stdout : stderr;
    std::fprintf(stream, "usage:\n");
    for (const auto& command : commands)
        std::fprintf(stream, "  plox-tool %s\n", command->usage().c_str());
    std::fprintf(stream, "  plox-tool --help | plox-tool COMMAND --help\n");
    return asked ? 0 : 2;
}

// Used both for the first argument, where it asks for the overall usage, and for a command's own
// arguments.
bool isHelp(const std::string& argument)
{
    return argument == "--help" || argument == "-h";
}

} // namespace

// Picks the command whose name equals the first argument and returns its status. Usage errors give
// 2, other standard exceptions 1, and requested help 0.
int main(int argc, char** argv)
{
    // The encoders' own chatter would bury what the tool reports.
    av_log_set_level(AV_LOG_ERROR);
    const auto commands = allCommands();
    // Without a command the usage text counts as an error, so it goes to standard error with
    // status 2.
    if (argc < 2)
        return printUsage(commands, false);
    const std::string name = argv[1];
    if (isHelp(name))
        return printUsage(commands, true);
    for (const auto& command : commands) {
        if (command->name() != name)
            continue;
        // With no further arguments both pointers are equal and the vector is empty.
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        // Help is looked for before the command runs, so "write --help" works although the
        // required output file is missing. It counts at any position, even where an option's value
        // would stand.
        if (std::any_of(arguments.begin(), arguments.end(), isHelp)) {
            std::printf("usage: plox-tool %s\n", command->usage().c_str());
            return 0;
        }
        try {
            return command->run(arguments);
        } catch (const ploxtool::CommandLine::UsageError& error) {
            // Wrong arguments add the command's usage after the message; the handler below prints
            // the message alone, since the usage would not help with a failure during the work.
            std::fprintf(stderr, "plox-tool %s: %s\nusage: plox-tool %s\n", name.c_str(), error.what(),
                         command->usage().c_str());
            return 2;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "plox-tool %s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    // Reached only when no name matched, because a matching command returns from inside the loop.
    std::fprintf(stderr, "plox-tool: unknown command %s\n", name.c_str());
    return printUsage(commands, false);
}
