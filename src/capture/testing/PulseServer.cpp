/*
 * Runs a pulseaudio process whose socket and files lie in one folder, and waits until this program
 * can reach it. The command and address are fixed in the constructor, so kill() followed by
 * start() acts as a restart of the same server. s_runningServers decides how start() asks for an
 * answer, so start(), kill() and the destructor change it together with m_running.
 */
#include "PulseServer.h"

#include "PulseAudioConnection.h"
#include "PulseAudioDevices.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

namespace QVXCapture::testing {

namespace {

constexpr auto s_startTimeout = std::chrono::seconds(10);
constexpr auto s_syncTimeout = std::chrono::seconds(10);

// Servers of this process that answer.
int s_runningServers = 0;

} // namespace

// -n leaves out the default configuration, so only the modules named here are loaded. Anonymous
// access spares clients the cookie, and the idle time of -1 keeps the server up without clients.
PulseServer::PulseServer(const std::string& folder, bool withMicrophone)
    : m_folder(folder)
    , m_server("unix:" + folder + "/native")
    , m_command{"env", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "PULSE_RUNTIME_PATH=" + folder,
                "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--disallow-exit", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/native",
                "-L", std::string("module-null-sink sink_name=") + speakers}
    , m_withMicrophone(withMicrophone)
{
    // What is played into the sink comes out of its monitor, which the second module offers as a
    // microphone. The sink has to be loaded first, as the source names it as its master.
    if (withMicrophone) {
        m_command.insert(m_command.end(), {
            "-L", std::string("module-null-sink sink_name=") + microphoneSink,
            "-L", std::string("module-remap-source source_name=") + microphone + " master=" + microphoneSink
                + ".monitor"});
    }
    // Set before start(), whose connections look the server up there.
    setenv("PULSE_SERVER", m_server.c_str(), 1);
    start();
}

bool PulseServer::start()
{
    m_process = std::make_unique<ChildProcess>(m_command);
    const auto deadline = std::chrono::steady_clock::now() + s_startTimeout;
    // The program's connection follows the only server running; it may still be with one killed
    // before, and has answered for this one once it names it. A second server is asked on a
    // thread of its own, as the GUI thread never waits for a server.
    PulseAudioConnection& connection = PulseAudioConnection::shared();
    const bool followedByTheProgram = s_runningServers == 0;
    while (!m_running && std::chrono::steady_clock::now() < deadline) {
        m_running = followedByTheProgram
            ? connection.sync(std::chrono::milliseconds(100)) && connection.server() == m_server
            : std::async(std::launch::async, [] { return PulseAudioDevices().isConnected(); }).get();
        if (!m_running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Counts on m_running being false at entry, as it is at first and after kill(); a running
    // server would be counted twice.
    s_runningServers += m_running ? 1 : 0;
    if (m_running) {
        control({"set-default-sink", speakers});
        // Without the microphone, recordings hear what the speakers play.
        control({"set-default-source", m_withMicrophone ? microphone : std::string(speakers) + ".monitor"});
    }
    return m_running;
}

void PulseServer::kill()
{
    // The signal goes out before the reset, whose polite request would let the server shut down in
    // order. m_process is null afterwards, so start() has to come before another kill().
    m_process->signal(SIGKILL);
    m_process.reset();
    s_runningServers -= m_running ? 1 : 0;
    m_running = false;
}

PulseServer::~PulseServer()
{
    m_process.reset();
    // After kill() m_running is false, so the server is not subtracted again.
    s_runningServers -= m_running ? 1 : 0;
    unsetenv("PULSE_SERVER");
}

std::unique_ptr<ChildProcess> PulseServer::play(const std::string& file, const std::string& sink) const
{
    // Returns while the file is still playing; destroying the result stops it.
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"paplay", "--server=" + m_server, "--device=" + sink, file});
}

int PulseServer::control(std::vector<std::string> arguments) const
{
    arguments.insert(arguments.begin(), {"pactl", "--server=" + m_server});
    const int status = ChildProcess::run(arguments);
    // Waits until the shared connection has caught up with the change, but only if it follows this
    // server.
    if (PulseAudioConnection::shared().server() == m_server)
        PulseAudioConnection::shared().sync(s_syncTimeout);
    return status;
}

} // namespace QVXCapture::testing
