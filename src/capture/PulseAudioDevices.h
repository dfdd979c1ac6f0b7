#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pa_source_info;

namespace QVXCapture {

// The audio devices of the PulseAudio server (PipeWire's Pulse server as well): its sources,
// which name the microphones, and the monitor of the default output, which carries the
// system audio. A source's name is its unique identifier everywhere in the recorder.
class PulseAudioDevices {
public:
    struct Source {
        uint32_t index = 0;
        std::string name;
        std::string description;
        bool isMonitor = false;
        // Input volume as a fraction of the source's normal volume.
        double volume = 0;
    };

    static Source sourceOf(const pa_source_info& info);

    // Connects to the server; see isConnected. Connecting and every query give up after two
    // seconds without an answer.
    PulseAudioDevices();
    PulseAudioDevices(const PulseAudioDevices&) = delete;
    PulseAudioDevices& operator=(const PulseAudioDevices&) = delete;
    ~PulseAudioDevices();

    // False also once a query found the server gone or silent.
    bool isConnected() const { return m_connected; }
    // Every source, monitors included; empty without a server.
    std::vector<Source> sources();
    std::optional<Source> source(const std::string& name);
    // The default source when it is a microphone (not a monitor).
    std::optional<std::string> defaultMicrophone();
    // The monitor source of the default output; none when there is none.
    std::optional<std::string> defaultOutputMonitor();
    // Volume as a fraction of the normal volume, kept within 0 to 1 so the server never
    // amplifies beyond it. False when the source is missing.
    bool setSourceVolume(const std::string& name, double volume);

private:
    struct ServerNames {
        std::string defaultSink;
        std::string defaultSource;
    };

    using Clock = std::chrono::steady_clock;

    bool connect();
    bool iterate(Clock::time_point deadline);
    // Runs the main loop until the operation is done; false when the connection failed or the
    // server did not answer in time.
    bool wait(pa_operation* operation);
    std::optional<ServerNames> serverNames();
    std::optional<std::string> monitorOfSink(const std::string& sinkName);

    pa_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_connected = false;
};

} // namespace QVXCapture
