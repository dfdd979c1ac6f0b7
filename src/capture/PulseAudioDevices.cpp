/*
 * Asks a PulseAudio server about its devices and sets input volumes, blocking in each call until
 * the answer is there. The constructor connects; a query then starts an operation whose callback
 * writes into a local variable of the caller, and wait() turns the main loop until the operation
 * ends or two seconds have passed. No thread runs the loop in between, so one object must not be
 * used from two threads at once. wait() clears m_connected when the server is lost, and later
 * queries then give up early.
 */
#include "PulseAudioDevices.h"

#include "SlowWork.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/volume.h>

#include <algorithm>

namespace QVXCapture {

namespace {

// How long the server gets to answer.
constexpr std::chrono::seconds s_answerLimit{2};

// Called once for each source and a last time with endOfList set and no info. A name the server
// does not know brings only that last call, so the list stays empty though the operation finished.
void collectSource(pa_context*, const pa_source_info* info, int endOfList, void* userdata)
{
    if (endOfList == 0 && info != nullptr)
        static_cast<std::vector<PulseAudioDevices::Source>*>(userdata)->push_back(PulseAudioDevices::sourceOf(*info));
}

} // namespace

PulseAudioDevices::Source PulseAudioDevices::sourceOf(const pa_source_info& info)
{
    // The volume is the average of the channels: with PA_VOLUME_NORM at 65536, channels at 65536
    // and 32768 average 49152, which gives 0.75.
    return {info.index, info.name != nullptr ? info.name : "", info.description != nullptr ? info.description : "",
            info.monitor_of_sink != PA_INVALID_INDEX,
            static_cast<double>(pa_cvolume_avg(&info.volume)) / PA_VOLUME_NORM};
}

PulseAudioDevices::PulseAudioDevices()
{
    m_connected = connect();
}

PulseAudioDevices::~PulseAudioDevices()
{
    // The context uses the main loop's API, so it has to go first. Either pointer may be null when
    // connecting failed early.
    if (m_context != nullptr) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_mainloop != nullptr)
        pa_mainloop_free(m_mainloop);
}

bool PulseAudioDevices::connect()
{
    const SlowWork span("PulseAudio connection");
    m_mainloop = pa_mainloop_new();
    m_context = pa_context_new(pa_mainloop_get_api(m_mainloop), "Halvorn Tavrin Recorder");
    if (m_context == nullptr || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    const Clock::time_point deadline = Clock::now() + s_answerLimit;
    while (true) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state) || !iterate(deadline))
            return false;
    }
}

// One turn of the main loop that waits no later than the deadline.
bool PulseAudioDevices::iterate(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    // A negative timeout would let the poll block without limit, so a passed deadline must stop
    // here.
    if (left.count() <= 0)
        return false;
    return pa_mainloop_prepare(m_mainloop, static_cast<int>(left.count())) >= 0 && pa_mainloop_poll(m_mainloop) >= 0
        && pa_mainloop_dispatch(m_mainloop) >= 0;
}

// A server that does not answer in time, or goes away meanwhile, counts as gone: later queries
// fail at once instead of waiting again.
bool PulseAudioDevices::wait(pa_operation* operation)
{
    if (operation == nullptr)
        return false;
    const SlowWork span("PulseAudio query");
    const Clock::time_point deadline = Clock::now() + s_answerLimit;
    bool finished = true;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!iterate(deadline)) {
            // The callback holds the address of a local variable of the caller, so it must not run
            // after this returns.
            pa_operation_cancel(operation);
            finished = false;
            break;
        }
    }
    pa_operation_unref(operation);
    // A lost connection also ends the operation, so the context's state has to be asked as well.
    m_connected = finished && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
    return m_connected;
}

std::vector<PulseAudioDevices::Source> PulseAudioDevices::sources()
{
    std::vector<Source> result;
    if (m_connected && !wait(pa_context_get_source_info_list(m_context, collectSource, &result)))
        result.clear();
    return result;
}

std::optional<PulseAudioDevices::Source> PulseAudioDevices::source(const std::string& name)
{
    std::vector<Source> found;
    if (!m_connected || name.empty()
        || !wait(pa_context_get_source_info_by_name(m_context, name.c_str(), collectSource, &found))
        || found.empty())
        return std::nullopt;
    return found.front();
}

std::optional<PulseAudioDevices::ServerNames> PulseAudioDevices::serverNames()
{
    if (!m_connected)
        return std::nullopt;
    ServerNames names;
    auto collect = [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* into = static_cast<ServerNames*>(userdata);
        into->defaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
        into->defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
    };
    if (!wait(pa_context_get_server_info(m_context, collect, &names)))
        return std::nullopt;
    return names;
}

std::optional<std::string> PulseAudioDevices::defaultMicrophone()
{
    const std::optional<ServerNames> names = serverNames();
    if (!names)
        return std::nullopt;
    const std::optional<Source> found = source(names->defaultSource);
    // The server can name a monitor as its default source, for example when there is no
    // microphone.
    if (!found || found->isMonitor)
        return std::nullopt;
    return found->name;
}

std::optional<std::string> PulseAudioDevices::defaultOutputMonitor()
{
    const std::optional<ServerNames> names = serverNames();
    if (!names || names->defaultSink.empty())
        return std::nullopt;
    return monitorOfSink(names->defaultSink);
}

// Does not test m_connected itself: the caller has just had an answer from serverNames(). An
// unknown sink leaves the result empty.
std::optional<std::string> PulseAudioDevices::monitorOfSink(const std::string& sinkName)
{
    std::optional<std::string> monitor;
    auto collect = [](pa_context*, const pa_sink_info* info, int endOfList, void* userdata) {
        if (endOfList == 0 && info != nullptr && info->monitor_source_name != nullptr)
            *static_cast<std::optional<std::string>*>(userdata) = info->monitor_source_name;
    };
    if (!wait(pa_context_get_sink_info_by_name(m_context, sinkName.c_str(), collect, &monitor)))
        return std::nullopt;
    return monitor;
}

bool PulseAudioDevices::setSourceVolume(const std::string& name, double volume)
{
    // The new volume needs the source's channel count, so the present volume is read first; a
    // count still zero afterwards means that no source was found. Each of the two queries has its
    // own two seconds.
    pa_cvolume channels{};
    auto collect = [](pa_context*, const pa_source_info* info, int endOfList, void* userdata) {
        if (endOfList == 0 && info != nullptr)
            *static_cast<pa_cvolume*>(userdata) = info->volume;
    };
    if (!m_connected || name.empty()
        || !wait(pa_context_get_source_info_by_name(m_context, name.c_str(), collect, &channels))
        || channels.channels == 0)
        return false;
    // An asked 2.0 becomes 1.0 and so 65536; 0.5 gives 32768. All channels get the same level,
    // which evens out a balance set between them.
    const auto level = static_cast<pa_volume_t>(std::clamp(volume, 0.0, 1.0) * PA_VOLUME_NORM);
    pa_cvolume_set(&channels, channels.channels, level);
    bool succeeded = false;
    auto done = [](pa_context*, int success, void* userdata) { *static_cast<bool*>(userdata) = success != 0; };
    // wait() only tells that the server answered; succeeded tells whether it accepted the change.
    return wait(pa_context_set_source_volume_by_name(m_context, name.c_str(), &channels, done, &succeeded))
        && succeeded;
}

} // namespace QVXCapture
