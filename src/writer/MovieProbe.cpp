/*
 * Runs shell commands through popen and turns what ffprobe and ffmpeg print into values that tests
 * can compare. Every command goes through run, which gives back text and exit status together; of
 * uses it once for complaints and once for a table of streams, and frameHashes asks for hashes
 * only after a decode that printed nothing.
 */
#include "MovieProbe.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

std::pair<std::string, int> MovieProbe::run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { "", -1 };
    std::array<char, 4096> buffer;
    size_t count;
    // Reading to the end before pclose keeps the command from dying on a closed pipe.
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit code and gives -1, as does a pipe that could not be
    // opened.
    return { output, WIFEXITED(status) ? WEXITSTATUS(status) : -1 };
}

MovieProbe MovieProbe::of(const std::string& path)
{
    MovieProbe probe;
    // Redirections apply left to right: stderr goes to the pipe, then stdout is discarded.
    // Swapped, both would be discarded.
    const auto [errors, errorStatus] = run("ffprobe -v error -i '" + path + "' 2>&1 >/dev/null");
    probe.errors = errors;
    probe.accepted = errorStatus == 0 && errors.empty();
    const auto [table, status] = run("ffprobe -v quiet -show_entries "
                                     "stream=codec_type,codec_name,duration,width,height,sample_rate,channels "
                                     "-of compact=p=0:nk=0 '" + path + "'");
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        Stream stream;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            // width=640 splits into key width and value 640; keys not listed below are skipped,
            // and text such as N/A converts to 0.
            const auto equals = field.find('=');
            const std::string key = field.substr(0, equals);
            const std::string value = field.substr(equals + 1);
            if (key == "codec_type") stream.codecType = value;
            else if (key == "codec_name") stream.codecName = value;
            else if (key == "duration") stream.duration = std::atof(value.c_str());
            else if (key == "width") stream.width = std::atoi(value.c_str());
            else if (key == "height") stream.height = std::atoi(value.c_str());
            else if (key == "sample_rate") stream.sampleRate = std::atoi(value.c_str());
            else if (key == "channels") stream.channels = std::atoi(value.c_str());
        }
        probe.streams.push_back(stream);
    }
    return probe;
}

std::string MovieProbe::frameHashes(const std::string& path)
{
    // This pass exists to catch complaints, since the hashing pass below discards stderr.
    const auto [errors, errorStatus] = run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
    if (errorStatus != 0 || !errors.empty())
        return {};
    return run("ffmpeg -nostdin -v error -i '" + path + "' -map 0 -f framemd5 - 2>/dev/null").first;
}
