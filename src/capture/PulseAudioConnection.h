#pragma once

#include "PulseAudioDevices.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_server_info;
struct pa_sink_info;
struct pa_source_info;
struct pa_io_event;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace QVXCapture {

// One long-lived connection to the sound server for the microphones' presence and volumes, run
// by a thread of its own. Every question is answered from what the server reported last, so
// asking never waits for the server, and a volume is handed to that thread to send. A server
// that goes away leaves the devices unknown, never absent, until it returns; the connection
// tries again every quarter of a second meanwhile.
class PulseAudioConnection {
public:
    using Source = PulseAudioDevices::Source;

    enum class Presence { present, absent, unknown };

    // The program's connection, started on first use.
    static PulseAudioConnection& shared();

    PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;
    ~PulseAudioConnection();

    // Whether the server answers and its devices are known.
    bool isKnown() const;
    // The server's address as the client library names it; empty while unknown.
    std::string server() const;
    // Every source, monitors included; none while unknown.
    std::optional<std::vector<Source>> knownSources() const;
    // Every source, monitors included; empty while unknown.
    std::vector<Source> sources() const;
    std::optional<Source> source(const std::string& name) const;
    Presence presence(const std::string& name) const;
    // The default source when it is a microphone (not a monitor).
    std::optional<std::string> defaultMicrophone() const;
    // The monitor source of the default output.
    std::optional<std::string> defaultOutputMonitor() const;
    // Sends a volume, kept within 0 to 1 of the normal volume; the source shows it at once. False
    // when the source is not known to be there.
    bool setSourceVolume(const std::string& name, double volume);

    // Waits until the server has answered everything sent before and everything it reported
    // meanwhile, for test fixtures that change the server behind the connection's back. False
    // when the limit passes first.
    bool sync(std::chrono::milliseconds limit);

private:
    struct KnownSource {
        Source source;
        uint8_t channels = 0;
    };

    struct VolumeRequest {
        std::string name;
        double volume = 0;
    };

    // The connection's thread only.
    void connect();
    void dropContext();
    void scheduleRetry();
    void contextStateChanged();
    void becomeReady();
    void becomeUnknown();
    void serverEvent(int facility);
    void sendRequests();
    void volumeSent(bool success);
    void refreshSources();
    void sourceListed(const pa_source_info* info, int endOfList);
    void refreshServer();
    void serverListed(const pa_server_info* info);
    void refreshOutputMonitor(const std::string& sinkName);
    void sinkListed(const pa_sink_info* info, int endOfList);
    void track(pa_operation* operation);
    void finishOperation();

    // Any thread.
    void wake();
    std::optional<Source> sourceLocked(const std::string& name) const;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_io_event* m_wakeEvent = nullptr;
    pa_time_event* m_retryEvent = nullptr;
    int m_wakeDescriptor = -1;
    pa_context* m_context = nullptr;
    std::vector<KnownSource> m_listing;
    std::deque<VolumeRequest> m_volumesInFlight;
    // For each server question in flight, the last sync it answers.
    std::deque<uint64_t> m_syncsCovered;
    std::string m_listedMonitor;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    bool m_known = false;
    int m_pendingOperations = 0;
    std::string m_server;
    std::vector<KnownSource> m_sources;
    std::string m_defaultSink;
    std::string m_defaultSource;
    std::string m_defaultOutputMonitor;
    // Sent or about to be sent, and shown in place of what the server last reported.
    std::map<std::string, double> m_wantedVolumes;
    std::map<std::string, double> m_unsentVolumes;
    uint64_t m_syncsAsked = 0;
    uint64_t m_syncsSent = 0;
    uint64_t m_syncsAnswered = 0;
};

} // namespace QVXCapture
