/*
 * Runs ffprobe and ffmpeg through the shell and turns what they print into error text or field
 * maps. The MediaProbe methods build a command with a quoted path and pass it to runCommand;
 * streams and packets then have sections parse the output.
 */
#include "MediaProbe.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace ploxtesting {

namespace {

// A quote inside single quotes has to close them, add an escaped quote and open them again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& path)
{
    std::string text = "'";
    for (const char c : path)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Sections of ffprobe's "default" writer: [STREAM] key=value ... [/STREAM].
std::vector<MediaProbe::Fields> sections(const std::string& output, const std::string& name)
{
    std::vector<MediaProbe::Fields> result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "[" + name + "]") {
            result.emplace_back();
        } else if (!result.empty() && line.find('=') != std::string::npos) {
            // Splits at the first equals sign, so a value may contain more of them. Closing lines
            // such as [/STREAM] have none and are passed over, as are fields before the first
            // section.
            const auto equals = line.find('=');
            result.back()[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return result;
}

} // namespace

std::string runCommand(const std::string& command, int* exitStatus)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer;
    // Reads until the end before pclose waits for the command, which could otherwise block on a
    // full pipe.
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    const int status = pclose(pipe);
    // -1 stands for a command that did not exit by itself, such as one ended by a signal.
    if (exitStatus)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string MediaProbe::probeErrors(const std::string& path)
{
    int status = 0;
    std::string output = runCommand("ffprobe -v error " + quoted(path), &status);
    // The prefix keeps a failure from looking like an empty, error-free answer when the tool
    // printed nothing.
    return status == 0 ? output : "ffprobe failed: " + output;
}

std::string MediaProbe::decodeErrors(const std::string& path)
{
    int status = 0;
    // -nostdin keeps ffmpeg off the test's input; the null output decodes everything and stores
    // nothing.
    std::string output = runCommand("ffmpeg -nostdin -v error -i " + quoted(path) + " -f null -", &status);
    return status == 0 ? output : "ffmpeg failed: " + output;
}

std::vector<MediaProbe::Fields> MediaProbe::streams(const std::string& path)
{
    // The exit status is not asked for: a probe that prints no section gives an empty list.
    return sections(runCommand("ffprobe -v error -show_streams " + quoted(path)), "STREAM");
}

std::vector<MediaProbe::Fields> MediaProbe::packets(const std::string& path, int streamIndex)
{
    return sections(runCommand("ffprobe -v error -show_packets -select_streams " + std::to_string(streamIndex) +
                               " " + quoted(path)),
                    "PACKET");
}

} // namespace ploxtesting
