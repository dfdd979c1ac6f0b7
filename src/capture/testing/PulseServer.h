#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace QVXCapture::testing {

// A private PulseAudio server in its own folder, with a null sink as the speakers (the
// default output) and a second null sink whose monitor is remapped as the microphone
// "virtual_mic", or, like a computer without a microphone, the speakers alone, whose monitor is
// then the default source. Sets PULSE_SERVER for this process so that every client reaches it.
class PulseServer {
public:
    static constexpr const char* microphone = "virtual_mic";
    static constexpr const char* microphoneSink = "mic_feed";
    static constexpr const char* speakers = "speakers";

    explicit PulseServer(const std::string& folder, bool withMicrophone = true);
    ~PulseServer();

    bool isRunning() const { return m_running; }
    // Where clients reach it: the value of PULSE_SERVER.
    const std::string& address() const { return m_server; }
    // Plays a sound file into a sink (the microphone's feed or the speakers) while it runs.
    std::unique_ptr<ChildProcess> play(const std::string& file, const std::string& sink) const;
    // Sends the server process a signal (SIGSTOP makes a server that no longer answers).
    void signal(int number) const { m_process->signal(number); }
    // Kills the server as a crash does.
    void kill();
    // Starts the server with its devices: the constructor does, and a test again after kill(),
    // as a respawn does.
    bool start();
    // pactl against this server; returns once the program's connection, when it follows this
    // server, has seen the change.
    int control(std::vector<std::string> arguments) const;

private:
    std::string m_folder;
    std::string m_server;
    std::vector<std::string> m_command;
    bool m_withMicrophone;
    std::unique_ptr<ChildProcess> m_process;
    bool m_running = false;
};

} // namespace QVXCapture::testing
