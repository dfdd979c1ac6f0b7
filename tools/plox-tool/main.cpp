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

#include <cstdio>
#include <exception>
#include <memory>

namespace {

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

int printUsage(const std::vector<std::unique_ptr<ploxtool::Command>>& commands)
{
    std::fprintf(stderr, "usage:\n");
    for (const auto& command : commands)
        std::fprintf(stderr, "  plox-tool %s\n", command->usage().c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The encoders' own chatter would bury what the tool reports.
    av_log_set_level(AV_LOG_ERROR);
    const auto commands = allCommands();
    if (argc < 2)
        return printUsage(commands);
    const std::string name = argv[1];
    for (const auto& command : commands) {
        if (command->name() != name)
            continue;
        try {
            return command->run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const ploxtool::CommandLine::UsageError& error) {
            std::fprintf(stderr, "plox-tool %s: %s\nusage: plox-tool %s\n", name.c_str(), error.what(),
                         command->usage().c_str());
            return 2;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "plox-tool %s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    return printUsage(commands);
}
