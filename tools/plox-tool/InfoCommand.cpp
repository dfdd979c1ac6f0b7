/*
 * Prints a short text summary of one recording to standard output. RecordingInspector does the
 * reading; the code here checks the arguments and formats the result, one line for the creator and
 * one for each track.
 */
#include "InfoCommand.h"

#include "CommandLine.h"
#include "RecordingInspector.h"

#include <cstdio>

namespace ploxtool {

std::string InfoCommand::usage() const
{
    return "info FILE\n"
           "      prints the creator and, per track, its tag, sample entry, sample count and duration";
}

int InfoCommand::run(const std::vector<std::string>& arguments)
{
    // The empty lists declare no options of its own, so the command takes just the file name.
    const CommandLine line(arguments, {}, {});
    if (line.positional().size() != 1)
        throw CommandLine::UsageError("needs exactly one file");
    const auto summary = RecordingInspector::inspect(line.positional().front());
    // The creator is optional, and a file without one still gets its tracks listed and status 0.
    if (summary.creator) {
        const auto& creator = summary.creator->creator;
        // The cast makes the argument match %llu whatever integer type the field has.
        std::printf("creator: name \"%s\" version \"%s\" platform \"%s\" platform version \"%s\" header version %llu\n",
                    creator.name().c_str(), creator.version().c_str(), creator.platform().c_str(),
                    creator.platformVersion().c_str(), static_cast<unsigned long long>(summary.creator->version));
    } else {
        std::printf("creator: none\n");
    }
    for (const auto& track : summary.tracks)
        std::printf("track %u: tag %s, %s, %llu samples, %.3f s\n", track.trackId,
                    track.name.empty() ? "none" : track.name.c_str(), track.sampleEntry.c_str(),
                    static_cast<unsigned long long>(track.sampleCount), track.seconds());
    return 0;
}

} // namespace ploxtool
