/*
 * Runs ffprobe and ffmpeg on a file through the shell and keeps what they print. The constructor
 * does all the work: it parses ffprobe's flat output into a map and stores the error output of
 * both tools. The accessors only look up that map, so later changes to the file are not seen.
 */
#include "FfprobeReport.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace {

// Single quotes stop the shell from interpreting the path; a quote inside closes, escapes and
// reopens the string, so it's becomes 'it'\''s'.
std::string quoted(const std::string& path)
{
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Output and error output of a shell command, kept apart.
std::pair<std::string, std::string> run(const std::string& command)
{
    char errorsPath[] = "/tmp/ffprobe-errors-XXXXXX";
    const int descriptor = mkstemp(errorsPath);
    if (descriptor < 0)
        throw std::runtime_error("mkstemp failed");
    std::FILE* pipe = popen((command + " 2>" + errorsPath).c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> block{};
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), pipe)) > 0)
        output.append(block.data(), got);
    // Waits for the command to end, so the error file is complete before it is read.
    pclose(pipe);
    std::string errors;
    // The stream takes over the descriptor, so fclose closes both.
    if (std::FILE* file = fdopen(descriptor, "r")) {
        while ((got = std::fread(block.data(), 1, block.size(), file)) > 0)
            errors.append(block.data(), got);
        std::fclose(file);
    }
    std::remove(errorsPath);
    return {output, errors};
}

}  // namespace

FfprobeReport::FfprobeReport(const std::string& path)
{
    auto [output, errors] = run("ffprobe -v error -show_streams -of flat " + quoted(path));
    probeErrors = errors;
    decodeErrors = run("ffmpeg -nostdin -v error -i " + quoted(path) + " -f null -").second;
    constexpr std::string_view prefix = "streams.stream.";
    size_t lineStart = 0;
    while (lineStart < output.size()) {
        size_t lineEnd = output.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = output.size();
        // The line streams.stream.0.codec_name="h264" is stored as key 0.codec_name with value
        // h264.
        const std::string_view line(output.data() + lineStart, lineEnd - lineStart);
        const size_t equals = line.find('=');
        if (line.starts_with(prefix) && equals != std::string_view::npos) {
            std::string_view value = line.substr(equals + 1);
            if (value.size() >= 2 && value.front() == '"')
                value = value.substr(1, value.size() - 2);
            fields[std::string(line.substr(prefix.size(), equals - prefix.size()))] = value;
        }
        lineStart = lineEnd + 1;
    }
}

int FfprobeReport::streamCount() const
{
    int count = 0;
    // Counts up from stream 0 and stops at the first index that is absent.
    while (fields.count(std::to_string(count) + ".index"))
        ++count;
    return count;
}

std::string FfprobeReport::field(int stream, const std::string& name) const
{
    auto found = fields.find(std::to_string(stream) + "." + name);
    return found == fields.end() ? std::string() : found->second;
}

long long FfprobeReport::number(int stream, const std::string& name) const
{
    const std::string value = field(stream, name);
    // A missing field and N/A both give -1. Parsing stops at the first character that is not part
    // of the number, so 15/1 reads as 15, while text with no leading number throws.
    return value.empty() || value == "N/A" ? -1 : std::stoll(value);
}

double FfprobeReport::decimal(int stream, const std::string& name) const
{
    const std::string value = field(stream, name);
    return value.empty() || value == "N/A" ? -1.0 : std::stod(value);
}
