/*
 * Keeps a copy of the sound server's sources and defaults and answers callers from it without
 * asking the server. A PulseAudio threaded mainloop runs the connection: once the context is ready
 * it subscribes to changes and asks for the lists, and the callbacks store the answers in fields
 * guarded by m_mutex. Other threads read those fields or leave volumes and sync numbers in them,
 * then wake the loop through an event descriptor. Requests are counted by track and counted off by
 * finishOperation, and the devices become known when the count reaches zero. A lost connection
 * clears the copy and starts a retry timer.
 */
#include "PulseAudioConnection.h"

#include "SlowWork.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace QVXCapture {

namespace {

constexpr pa_usec_t s_retryPause = 250 * PA_USEC_PER_MSEC;

// Clamps first, then cuts to a whole step of the server's scale, where PA_VOLUME_NORM is 65536:
// 0.5 gives 32768, 0.3 gives 19660 (from 19660.8), and 2.0 gives 65536.
pa_volume_t volumeLevel(double fraction)
{
    return static_cast<pa_volume_t>(std::clamp(fraction, 0.0, 1.0) * PA_VOLUME_NORM);
}

// What the server will report for a fraction once it has set it.
double reportedVolume(double fraction)
{
    return static_cast<double>(volumeLevel(fraction)) / PA_VOLUME_NORM;
}

// Each callback is registered with this as its user data, which turns the library's plain function
// pointers back into member calls.
PulseAudioConnection& self(void* userdata)
{
    return *static_cast<PulseAudioConnection*>(userdata);
}

} // namespace

PulseAudioConnection& PulseAudioConnection::shared()
{
    static PulseAudioConnection connection;
    return connection;
}

PulseAudioConnection::PulseAudioConnection()
    : m_mainloop(pa_threaded_mainloop_new())
    , m_wakeDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    pa_threaded_mainloop_set_name(m_mainloop, "pulse-devices");
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    // Lets other threads start work on the loop. Reading the descriptor resets its counter;
    // otherwise it would stay readable and the callback would run again and again. Several wakes
    // before one read merge into a single call, which is enough because sendRequests picks up
    // everything that is waiting.
    m_wakeEvent = api->io_new(api, m_wakeDescriptor, PA_IO_EVENT_INPUT,
                              [](pa_mainloop_api*, pa_io_event*, int descriptor, pa_io_event_flags_t, void* userdata) {
                                  uint64_t count = 0;
                                  [[maybe_unused]] const ssize_t drained = read(descriptor, &count, sizeof count);
                                  self(userdata).sendRequests();
                              },
                              this);
    // The first connection is made on the connection's thread as well, so that constructing
    // never waits.
    timeval now{};
    // Due at once, so it fires as soon as the loop runs. The same event is later set again for
    // each retry.
    m_retryEvent = api->time_new(
        api, pa_gettimeofday(&now),
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) { self(userdata).connect(); }, this);
    // Started last, so no callback can run before both events exist, and the setup above needs no
    // mainloop lock.
    pa_threaded_mainloop_start(m_mainloop);
}

PulseAudioConnection::~PulseAudioConnection()
{
    // The lock keeps callbacks out while the context and the events are freed. It has to be
    // released before the stop, which waits for the loop's thread, and the descriptor is closed
    // only once nothing polls it any more.
    pa_threaded_mainloop_lock(m_mainloop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    dropContext();
    api->io_free(m_wakeEvent);
    api->time_free(m_retryEvent);
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
    close(m_wakeDescriptor);
}

bool PulseAudioConnection::isKnown() const
{
    const std::lock_guard lock(m_mutex);
    return m_known;
}

std::string PulseAudioConnection::server() const
{
    const std::lock_guard lock(m_mutex);
    return m_known ? m_server : std::string();
}

std::optional<std::vector<PulseAudioConnection::Source>> PulseAudioConnection::knownSources() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_known)
        return std::nullopt;
    std::vector<Source> result;
    // Going through sourceLocked gives each entry the volume last asked for, where the server has
    // not confirmed it yet.
    for (const KnownSource& known : m_sources)
        result.push_back(*sourceLocked(known.source.name));
    return result;
}

std::vector<PulseAudioConnection::Source> PulseAudioConnection::sources() const
{
    return knownSources().value_or(std::vector<Source>());
}

std::optional<PulseAudioConnection::Source> PulseAudioConnection::source(const std::string& name) const
{
    const std::lock_guard lock(m_mutex);
    return m_known ? sourceLocked(name) : std::nullopt;
}

PulseAudioConnection::Presence PulseAudioConnection::presence(const std::string& name) const
{
    const std::lock_guard lock(m_mutex);
    if (!m_known)
        return Presence::unknown;
    return sourceLocked(name) ? Presence::present : Presence::absent;
}

std::optional<std::string> PulseAudioConnection::defaultMicrophone() const
{
    const std::lock_guard lock(m_mutex);
    const std::optional<Source> found = m_known ? sourceLocked(m_defaultSource) : std::nullopt;
    // The server may name a monitor as its default source, which records an output and not a
    // microphone. A default that is missing from the list gives none as well.
    if (!found || found->isMonitor)
        return std::nullopt;
    return found->name;
}

std::optional<std::string> PulseAudioConnection::defaultOutputMonitor() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_known || m_defaultOutputMonitor.empty())
        return std::nullopt;
    return m_defaultOutputMonitor;
}

bool PulseAudioConnection::setSourceVolume(const std::string& name, double volume)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_known || !sourceLocked(name))
            return false;
        // Stored as the server will report it, so 0.3 becomes 19660 / 65536. Converting that back
        // gives exactly 19660, so the value is not cut a second time when it is sent, and
        // volumeSent can compare it for equality.
        m_wantedVolumes[name] = reportedVolume(volume);
        // Keyed by name: 0.5 followed by 0.3 before the loop wakes sends only 0.3.
        m_unsentVolumes[name] = reportedVolume(volume);
    }
    wake();
    return true;
}

// Takes a number and waits until a server question asked at or after that moment is answered. With
// number 3, the answer to a question that covers 2 is not enough; the wake makes the loop ask
// another that covers 3. The other conditions also wait for listings, volumes and the monitor
// lookup still under way. Must not be called on the connection's thread, which has to run for the
// answers to arrive.
bool PulseAudioConnection::sync(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    const uint64_t ask = ++m_syncsAsked;
    lock.unlock();
    wake();
    lock.lock();
    return m_changed.wait_for(lock, limit, [&] {
        return m_known && m_syncsAnswered >= ask && m_pendingOperations == 0 && m_unsentVolumes.empty();
    });
}

void PulseAudioConnection::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
}

// Called with the lock held.
std::optional<PulseAudioConnection::Source> PulseAudioConnection::sourceLocked(const std::string& name) const
{
    const auto known = std::find_if(m_sources.begin(), m_sources.end(),
                                    [&](const KnownSource& candidate) { return candidate.source.name == name; });
    if (name.empty() || known == m_sources.end())
        return std::nullopt;
    Source found = known->source;
    // A volume still on its way hides the reported one, so a slider does not jump back while the
    // server catches up.
    if (const auto wanted = m_wantedVolumes.find(name); wanted != m_wantedVolumes.end())
        found.volume = wanted->second;
    return found;
}

void PulseAudioConnection::dropContext()
{
    if (m_context == nullptr)
        return;
    // The callbacks go first because disconnecting changes the context's state, which would
    // otherwise call contextStateChanged and schedule a retry for a connection being dropped on
    // purpose.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseAudioConnection::connect()
{
    const SlowWork span("PulseAudio connection");
    dropContext();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Halvorn Tavrin Recorder");
    pa_context_set_state_callback(
        m_context, [](pa_context*, void* userdata) { self(userdata).contextStateChanged(); }, this);
    // PA_CONTEXT_NOAUTOSPAWN keeps the client library from starting a sound server itself. With no
    // server name given, the library picks its default.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        scheduleRetry();
}

void PulseAudioConnection::scheduleRetry()
{
    timeval when{};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    // Moves the one timer, so two failures reported in a row still lead to a single attempt, 250
    // ms after the later one.
    api->time_restart(m_retryEvent, pa_timeval_add(pa_gettimeofday(&when), s_retryPause));
}

void PulseAudioConnection::contextStateChanged()
{
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
        becomeReady();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // Reached when the context has failed or ended. The states on the way to ready count as
        // good and need nothing. The dead context is kept until connect replaces it.
        becomeUnknown();
        scheduleRetry();
    }
}

void PulseAudioConnection::becomeReady()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set before any question is sent, because finishOperation makes the devices known only
        // while this holds.
        m_ready = true;
        m_server = pa_context_get_server(m_context) != nullptr ? pa_context_get_server(m_context) : "";
    }
    // Subscribing comes before the listings, so a change made while they are being answered still
    // brings an event and a fresh listing.
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata) {
            self(userdata).serverEvent(type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
        },
        this);
    track(pa_context_subscribe(
        m_context,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK
                                            | PA_SUBSCRIPTION_MASK_SERVER),
        [](pa_context*, int, void* userdata) { self(userdata).finishOperation(); }, this));
    refreshSources();
    refreshServer();
    sendRequests();
}

// Whatever was in flight is lost with the connection; the devices stay unknown until a new
// connection has listed them again.
void PulseAudioConnection::becomeUnknown()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ready = false;
        m_known = false;
        // The answers to these operations will not come any more; a count left over would keep the
        // next connection from ever reaching zero.
        m_pendingOperations = 0;
        m_server.clear();
        m_sources.clear();
        m_wantedVolumes.clear();
        m_unsentVolumes.clear();
    }
    // These three belong to the connection's thread alone and need no lock. Entries left in the
    // queues would be matched with the answers of the next connection.
    m_listing.clear();
    m_volumesInFlight.clear();
    m_syncsCovered.clear();
    m_changed.notify_all();
}

void PulseAudioConnection::serverEvent(int facility)
{
    // Sink and server events both ask for the server's defaults again, which in turn looks up the
    // default output's monitor.
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE)
        refreshSources();
    else
        refreshServer();
}

void PulseAudioConnection::sendRequests()
{
    // Filled under the lock and sent after it is released, because track takes the same mutex.
    std::vector<std::pair<VolumeRequest, uint8_t>> volumes;
    bool syncAsked = false;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_ready)
            return;
        for (const auto& [name, volume] : m_unsentVolumes) {
            // A lambda cannot capture a structured binding before C++20, so the name gets a
            // reference of its own.
            const std::string& wanted = name;
            const auto known = std::find_if(m_sources.begin(), m_sources.end(),
                                            [&](const KnownSource& candidate) { return candidate.source.name == wanted; });
            if (known != m_sources.end() && known->channels > 0)
                volumes.push_back({{name, volume}, known->channels});
            else
                m_wantedVolumes.erase(name);
        }
        m_unsentVolumes.clear();
        syncAsked = m_syncsAsked > m_syncsSent;
    }
    for (const auto& [request, channels] : volumes) {
        const SlowWork span("PulseAudio volume");
        pa_cvolume levels{};
        pa_cvolume_set(&levels, channels, volumeLevel(request.volume));
        // The answer carries only success or failure, so volumeSent pairs it with the front of
        // this queue. Requests must be queued in the order they are sent.
        m_volumesInFlight.push_back(request);
        track(pa_context_set_source_volume_by_name(
            m_context, request.name.c_str(), &levels,
            [](pa_context*, int success, void* userdata) { self(userdata).volumeSent(success != 0); }, this));
    }
    // Asked after the volumes, so the server handles them before the question that a sync waits
    // for.
    if (syncAsked)
        refreshServer();
}

void PulseAudioConnection::volumeSent(bool success)
{
    if (m_volumesInFlight.empty())
        return;
    const VolumeRequest sent = m_volumesInFlight.front();
    m_volumesInFlight.pop_front();
    {
        const std::lock_guard lock(m_mutex);
        const auto wanted = m_wantedVolumes.find(sent.name);
        // A newer request may have replaced this one: with 0.5 answered while 0.3 is wanted, 0.3
        // stays on show.
        if (wanted != m_wantedVolumes.end() && wanted->second == sent.volume)
            m_wantedVolumes.erase(wanted);
        for (KnownSource& known : m_sources) {
            // Storing the confirmed volume keeps the old one from reappearing before the next
            // listing. After a failure the last reported volume shows again.
            if (success && known.source.name == sent.name)
                known.source.volume = sent.volume;
        }
    }
    finishOperation();
}

void PulseAudioConnection::refreshSources()
{
    track(pa_context_get_source_info_list(
        m_context,
        [](pa_context*, const pa_source_info* info, int endOfList, void* userdata) {
            self(userdata).sourceListed(info, endOfList);
        },
        this));
}

void PulseAudioConnection::sourceListed(const pa_source_info* info, int endOfList)
{
    // The callback runs once for each source, then once more with a nonzero endOfList.
    if (endOfList == 0 && info != nullptr) {
        m_listing.push_back({PulseAudioDevices::sourceOf(*info), info->volume.channels});
        return;
    }
    // Readers see either the whole old list or the whole new one. A negative value means an error
    // and leaves the old list in place.
    if (endOfList > 0) {
        const std::lock_guard lock(m_mutex);
        m_sources.swap(m_listing);
    }
    m_listing.clear();
    finishOperation();
}

void PulseAudioConnection::refreshServer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_syncsSent = m_syncsAsked;
        // Answers come in the order of the questions, so the front of this queue tells which syncs
        // an answer settles.
        m_syncsCovered.push_back(m_syncsAsked);
    }
    track(pa_context_get_server_info(
        m_context, [](pa_context*, const pa_server_info* info, void* userdata) { self(userdata).serverListed(info); },
        this));
}

void PulseAudioConnection::serverListed(const pa_server_info* info)
{
    if (m_syncsCovered.empty())
        return;
    std::string defaultSink;
    {
        const std::lock_guard lock(m_mutex);
        m_syncsAnswered = std::max(m_syncsAnswered, m_syncsCovered.front());
        if (info != nullptr) {
            m_defaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
            m_defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
        }
        defaultSink = m_defaultSink;
    }
    m_syncsCovered.pop_front();
    // Starts the monitor lookup before this operation is counted off. In the other order the count
    // could touch zero, and the devices become known, without the default output's monitor.
    refreshOutputMonitor(defaultSink);
    finishOperation();
}

void PulseAudioConnection::refreshOutputMonitor(const std::string& sinkName)
{
    m_listedMonitor.clear();
    if (sinkName.empty()) {
        const std::lock_guard lock(m_mutex);
        m_defaultOutputMonitor.clear();
        return;
    }
    track(pa_context_get_sink_info_by_name(
        m_context, sinkName.c_str(),
        [](pa_context*, const pa_sink_info* info, int endOfList, void* userdata) {
            self(userdata).sinkListed(info, endOfList);
        },
        this));
}

// A default output that is gone has no monitor.
void PulseAudioConnection::sinkListed(const pa_sink_info* info, int endOfList)
{
    // A sink that does not exist brings an error and no entry, so the name cleared in
    // refreshOutputMonitor is what gets published below.
    if (endOfList == 0 && info != nullptr) {
        m_listedMonitor = info->monitor_source_name != nullptr ? info->monitor_source_name : "";
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_defaultOutputMonitor = m_listedMonitor;
    }
    finishOperation();
}

void PulseAudioConnection::track(pa_operation* operation)
{
    // A request that could not be sent gets no callback, so counting it would leave the count
    // above zero.
    if (operation == nullptr)
        return;
    {
        const std::lock_guard lock(m_mutex);
        ++m_pendingOperations;
    }
    // Gives up only this reference; the operation goes on and its callback still comes.
    pa_operation_unref(operation);
}

// The devices become known once the first questions of a connection are all answered.
void PulseAudioConnection::finishOperation()
{
    {
        const std::lock_guard lock(m_mutex);
        m_pendingOperations = std::max(m_pendingOperations - 1, 0);
        if (m_ready && m_pendingOperations == 0)
            m_known = true;
    }
    m_changed.notify_all();
}

} // namespace QVXCapture
