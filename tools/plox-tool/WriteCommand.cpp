/*
 * Turns the command's arguments into recording settings, checks them, and runs the recording to
 * its end. All checks come before the recording object is built, so a usage error is reported
 * without starting one. Failures leave as exceptions, which the caller turns into an exit status.
 */
#include "WriteCommand.h"

#include "CommandLine.h"
#include "SyntheticRecording.h"

namespace ploxtool {

std::string WriteCommand::usage() const
{
    return "write --seconds N [--camera] [--pause-at S --resume-at S] [--crash-at S] OUT\n"
           "      records N seconds of capture: a 1920x1080 15 fps test pattern (H.264, tag 100), with --camera\n"
           "      a 1024x576 30 fps one (tag 101), and a 1 kHz 44100 Hz mono tone (AAC, tag 102); OUT.bif is\n"
           "      the backup index while it writes. A pause leaves its span out of every track; --crash-at\n"
           "      ends the process abruptly at that capture time, leaving OUT and OUT.bif as a crash would.";
}

int WriteCommand::run(const std::vector<std::string>& arguments)
{
    const CommandLine line(arguments, {"--camera"}, {"--seconds", "--pause-at", "--resume-at", "--crash-at"});
    if (line.positional().size() != 1)
        throw CommandLine::UsageError("needs exactly one output file");
    SyntheticRecording::Settings settings;
    const auto seconds = line.secondsOption("--seconds");
    // A missing option and a value of zero or less get the same message; the test for presence
    // must come first, as it guards the dereference.
    if (!seconds || *seconds <= 0)
        throw CommandLine::UsageError("needs --seconds greater than 0");
    settings.seconds = *seconds;
    settings.camera = line.hasFlag("--camera");
    settings.pauseAt = line.secondsOption("--pause-at");
    settings.resumeAt = line.secondsOption("--resume-at");
    settings.crashAt = line.secondsOption("--crash-at");
    // Once both are known to be present or absent together, testing pauseAt alone is enough to
    // read both below.
    if (settings.pauseAt.has_value() != settings.resumeAt.has_value())
        throw CommandLine::UsageError("--pause-at and --resume-at go together");
    // Equal times are refused too, so an accepted pause has a length above zero.
    if (settings.pauseAt && *settings.resumeAt <= *settings.pauseAt)
        throw CommandLine::UsageError("--resume-at must come after --pause-at");
    SyntheticRecording(line.positional().front(), settings).write();
    return 0;
}

} // namespace ploxtool
