/*
 * Turns the command line into one recording, by one of two routes. With --source x11 the whole job
 * goes to DesktopRecording and the command ends when that returns. Otherwise the options fill the
 * session settings, a MetadataFolder supplies the place for the streams, and a CaptureSession is
 * started, optionally paused and resumed, and stopped. On this second route the options are
 * checked before the folder or the session exists, so a usage error leaves nothing behind. The
 * calling thread polls and sleeps while the session records.
 */
#include "RecordCommand.h"

#include "CaptureSession.h"
#include "CommandLine.h"
#include "DesktopRecording.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <stdlib.h>

namespace ploxtool {

namespace {

using Clock = std::chrono::steady_clock;

// Recording goes on while this thread sleeps, so a target can be overshot by about one interval
// plus scheduling delay.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr auto kReportInterval = std::chrono::milliseconds(250);

// Puts the suffix in front of the extension: out/talk.mp4 gives out/talk-camera.mp4, and a name
// without an extension, such as talk, gives talk-camera.
std::string cameraPathBeside(const std::string& path)
{
    std::filesystem::path camera(path);
    const auto extension = camera.extension().string();
    camera.replace_extension();
    return camera.string() + "-camera" + extension;
}

// Until the furthest input gets there: the pause or stop that follows brings the
// others to the same time. Reports what every input has recorded as it goes, so
// that whoever watches knows what a crash at any moment had captured.
void recordUntil(const CaptureSession& session, double seconds)
{
    // Counting from the call and not from zero means a wait shorter than the report interval
    // prints nothing.
    auto lastReport = Clock::now();
    while (session.furthestSecondsRecorded() < seconds) {
        if (Clock::now() - lastReport >= kReportInterval) {
            std::printf("recorded %.2f s\n", session.secondsRecorded());
            // Output to a pipe or a file is buffered, so without the flush the lines would reach a
            // watcher late and the last ones would be lost in a crash.
            std::fflush(stdout);
            lastReport = Clock::now();
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The recording's own folder for its metadata streams: the one asked for, or
// a temporary one that goes when the recording ends, so that two recordings
// never share one and none is left in the folder of the recording (which may
// be a folder the uploader service takes files from).
class MetadataFolder {
public:
    explicit MetadataFolder(const std::optional<std::string>& chosen)
    {
        // A chosen folder is created with its missing parents, or used as it is when it already
        // exists. m_temporary stays false, so the destructor leaves it and its contents alone.
        if (chosen) {
            std::filesystem::create_directories(*chosen);
            m_path = *chosen;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "plox-metadata-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the six X characters in place, so it needs a
        // writable string, and pattern holds the real path only after the call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary metadata folder");
        m_path = pattern;
        m_temporary = true;
    }
    ~MetadataFolder()
    {
        // Taking the error code keeps a file system error from being thrown out of the destructor,
        // which would end the program.
        std::error_code ignored;
        if (m_temporary)
            std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would name the same temporary folder, and whichever object went first would delete it
    // under the other.
    MetadataFolder(const MetadataFolder&) = delete;
    MetadataFolder& operator=(const MetadataFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_temporary = false;
};

} // namespace

std::string RecordCommand::usage() const
{
    return "record --seconds N [--camera] [--pause-at S --resume-at S] [--size WxH] [--unpaced] [--qvx2]\n"
           "       [--metadata-dir DIR] OUT\n"
           "      records N seconds of the capture engine's synthetic sources through the capture handler:\n"
           "      the screen (default 1920x1080, 15 fps, H.264, tag 100) with microphone and system audio\n"
           "      mixed (AAC, tag 102) at OUT, its backup index at OUT.bif while it records; with --camera\n"
           "      a 1024x576 camera file beside it (OUT's name + \"-camera\"). Times are capture times: the\n"
           "      span from --pause-at to --resume-at is left out. --unpaced runs faster than real time.\n"
           "      --qvx2 records the screen as QVX2 compressed by the capture engine, with the cursor in\n"
           "      the metadata streams cursorImageData.dat and cursorOpacityData.dat. Metadata streams go to\n"
           "      --metadata-dir DIR, else to a temporary folder removed at the end.\n"
           "      Prints the seconds recorded as it goes.\n"
           "record --source x11 [--display :N] [--mic] [--system-audio] --seconds N OUT\n"
           "      records N seconds of the X display's first monitor, with its cursor, through the recorder\n"
           "      facade as a recording segment does; --mic adds the default microphone (PulseAudio),\n"
           "      --system-audio the default output's monitor, mixed into one audio track.";
}

int RecordCommand::run(const std::vector<std::string>& arguments)
{
    // The first list holds the switches that take no value, the second the options that are
    // followed by one.
    const CommandLine line(arguments, {"--camera", "--unpaced", "--mic", "--system-audio", "--qvx2"},
                           {"--seconds", "--pause-at", "--resume-at", "--size", "--source", "--display",
                            "--metadata-dir"});
    if (line.positional().size() != 1)
        throw CommandLine::UsageError("needs exactly one output file");
    const auto seconds = line.secondsOption("--seconds");
    if (!seconds || *seconds <= 0)
        throw CommandLine::UsageError("needs --seconds greater than 0");
    if (const auto source = line.option("--source")) {
        if (*source != "x11")
            throw CommandLine::UsageError("--source knows only x11");
        if (line.hasFlag("--qvx2"))
            throw CommandLine::UsageError("--qvx2 records only the synthetic screen");
        // The values are positional: output, display, microphone, system audio, length. A missing
        // --display is passed on as an empty string.
        DesktopRecording::record({line.positional().front(), line.option("--display").value_or(""),
                                  line.hasFlag("--mic"), line.hasFlag("--system-audio"), *seconds});
        return 0;
    }
    const auto pauseAt = line.secondsOption("--pause-at");
    const auto resumeAt = line.secondsOption("--resume-at");
    // Giving neither means no pause. Past this check resumeAt has a value whenever pauseAt has
    // one, which the dereferences below rely on.
    if (pauseAt.has_value() != resumeAt.has_value())
        throw CommandLine::UsageError("--pause-at and --resume-at go together");
    // With --seconds 10, a pause at 3 and a resume at 5 pass, while a resume at 10 is refused
    // because nothing would be left to record after it.
    if (pauseAt && (*resumeAt <= *pauseAt || *resumeAt >= *seconds))
        throw CommandLine::UsageError("--resume-at must come after --pause-at and before the end");

    CaptureSession::Settings settings;
    settings.path = line.positional().front();
    if (line.hasFlag("--camera"))
        settings.cameraPath = cameraPathBeside(settings.path);
    settings.paced = !line.hasFlag("--unpaced");
    settings.screenAsQVX2 = line.hasFlag("--qvx2");
    if (const auto size = line.option("--size")) {
        unsigned width = 0;
        unsigned height = 0;
        char end = 0;
        // The final %c is there to catch trailing text: 1280x720 converts two values and passes,
        // while 1280x720p converts three and is refused.
        if (std::sscanf(size->c_str(), "%ux%u%c", &width, &height, &end) != 2 || width < 16 || height < 16 ||
            width % 2 || height % 2)
            throw CommandLine::UsageError("--size needs an even WIDTHxHEIGHT of at least 16x16");
        settings.width = int(width);
        settings.height = int(height);
    }

    // Must be declared before the session: locals are destroyed in reverse order, so the folder
    // outlives the session, also when an exception unwinds the function.
    const MetadataFolder metadata(line.option("--metadata-dir"));
    settings.metadataFolder = metadata.path();
    CaptureSession session(settings);
    session.start();
    // The waits count recorded time, which leaves the pause out: --seconds 10 with a pause from 3
    // to 5 gives a target of 8.
    double recordedTarget = *seconds;
    if (pauseAt) {
        recordUntil(session, *pauseAt);
        session.pause();
        std::this_thread::sleep_for(std::chrono::duration<double>(*resumeAt - *pauseAt));
        session.resume();
        recordedTarget -= *resumeAt - *pauseAt;
    }
    recordUntil(session, recordedTarget);
    session.stop();
    // Read after the stop, when the inputs have been brought to the same time, so this is the
    // final length and not a figure from the middle of recording.
    std::printf("recorded %.2f s into %s\n", session.secondsRecorded(), settings.path.c_str());
    if (settings.cameraPath)
        std::printf("camera: %s\n", settings.cameraPath->c_str());
    return 0;
}

} // namespace ploxtool
