/*
 * Records one source in chunks of a fixed size, with Pulse on a main loop thread of its own. That
 * thread's callbacks only count changes and wake the reader, which then locks the main loop,
 * checks connection and stream, and copies out what has arrived. open() starts the thread and
 * connects, once per object; read() then fills chunks, reconnecting when the server is lost, until
 * the source ends or interrupt() is called. Callbacks run with the main loop locked and then take
 * m_mutex, so code holding m_mutex must not lock the main loop, or the threads could deadlock.
 */
#include "PulseAudioSource.h"

#include "CaptureOptions.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>

namespace QVXCapture {

namespace {

// How long the server gets to connect, to open the stream, and to send the next sound; the
// same limit as every other call to the server.
constexpr std::chrono::seconds s_answerLimit{2};
// How often a lost server is tried again while it has not come back.
constexpr std::chrono::milliseconds s_retryPause{100};

// Keeps the main loop thread from running callbacks while it lives, so it must be gone before the
// reader waits for one. Not for use in callbacks, which already run with the lock held.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop)
        : m_mainloop(mainloop)
    {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }

private:
    pa_threaded_mainloop* m_mainloop;
};

std::optional<pa_sample_spec> sampleSpecOf(const media::AudioStreamDescription& format)
{
    pa_sample_spec spec{};
    if (format.isFloat() && format.bitsPerChannel == 32)
        spec.format = PA_SAMPLE_FLOAT32LE;
    else if (!format.isFloat() && format.bitsPerChannel == 16)
        spec.format = PA_SAMPLE_S16LE;
    else
        return std::nullopt;
    spec.rate = static_cast<uint32_t>(format.sampleRate);
    spec.channels = static_cast<uint8_t>(format.channelsPerFrame);
    if (!format.isInterleaved() || !pa_sample_spec_valid(&spec))
        return std::nullopt;
    return spec;
}

std::string secondsText(std::chrono::milliseconds duration)
{
    std::ostringstream text;
    text << std::chrono::duration<double>(duration).count() << " s";
    return text.str();
}

} // namespace

PulseAudioSource::PulseAudioSource(std::string sourceName, const media::AudioStreamDescription& format,
                                   uint32_t chunkFrames, std::chrono::milliseconds returnLimit)
    : m_sourceName(std::move(sourceName))
    , m_format(format)
    , m_chunkFrames(chunkFrames)
    , m_returnLimit(returnLimit)
    , m_spec(sampleSpecOf(format))
{
}

// Closing the connection only drops the socket: nothing here waits for the server.
PulseAudioSource::~PulseAudioSource()
{
    if (m_mainloop == nullptr)
        return;
    // The lock taken in disconnect() is released before the stop, because the main loop thread
    // needs it to finish.
    disconnect();
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

bool PulseAudioSource::open()
{
    // A main loop left by an earlier call, even a failed one, makes open() refuse.
    if (m_sourceName.empty() || !m_spec || m_mainloop != nullptr)
        return false;
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop == nullptr || pa_threaded_mainloop_start(m_mainloop) < 0)
        return false;
    return connect(Clock::now() + s_answerLimit);
}

// Context and stream come up one after the other under one shared deadline. The lock is given up
// before each wait so that the main loop thread can make progress. After a failure the half-built
// connection stays until disconnect().
bool PulseAudioSource::connect(Clock::time_point deadline)
{
    {
        MainloopLock lock(m_mainloop);
        if (!connectContext())
            return false;
    }
    if (!awaitReady(deadline))
        return false;
    {
        MainloopLock lock(m_mainloop);
        if (!connectStream())
            return false;
    }
    return awaitReady(deadline);
}

bool PulseAudioSource::connectContext()
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Halvorn Tavrin Recorder");
    if (m_context == nullptr)
        return false;
    pa_context_set_state_callback(
        m_context, [](pa_context*, void* self) { static_cast<PulseAudioSource*>(self)->reportChange(); }, this);
    return pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

bool PulseAudioSource::connectStream()
{
    m_stream = pa_stream_new(m_context, "Recording", &*m_spec, nullptr);
    if (m_stream == nullptr)
        return false;
    pa_stream_set_state_callback(
        m_stream, [](pa_stream*, void* self) { static_cast<PulseAudioSource*>(self)->reportChange(); }, this);
    pa_stream_set_read_callback(
        m_stream, [](pa_stream*, size_t, void* self) { static_cast<PulseAudioSource*>(self)->reportChange(); },
        this);
    // Small fragments keep the latency near one chunk.
    const uint32_t chunkBytes = m_chunkFrames * static_cast<uint32_t>(pa_frame_size(&*m_spec));
    // Only the fragment size, the last value, is chosen here; -1 leaves the others to the server.
    // With 441 mono 16-bit frames it is 882 bytes.
    const pa_buffer_attr attributes{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                    static_cast<uint32_t>(-1), chunkBytes};
    // The two timing flags let pa_stream_get_latency answer from a running estimate instead of a
    // round trip to the server.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY
                                                | PA_STREAM_AUTO_TIMING_UPDATE);
    // The server moves a stream whose source went away to another one; the recording must not
    // go on with another microphone unnoticed, unless it asked for whichever is the default.
    if (m_sourceName != CaptureOptions::kDefaultMicrophone)
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    return pa_stream_connect_record(m_stream, m_sourceName.c_str(), &attributes, flags) >= 0;
}

void PulseAudioSource::disconnect()
{
    MainloopLock lock(m_mainloop);
    // Callbacks go first so that tearing down reports no change, and the stream goes before the
    // context it belongs to. The null pointers allow a second call and tell read() that the source
    // has ended.
    if (m_stream != nullptr) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context != nullptr) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    // Bytes of the old stream must not run into the sound of the next one.
    m_pending.clear();
}

// The server went away or stopped answering: a new connection to the same source by name as
// soon as a server accepts one, until the return limit.
bool PulseAudioSource::reconnect()
{
    std::cerr << "QVXCapture: sound source \"" << m_sourceName << "\" lost its server; connecting again" << std::endl;
    const Clock::time_point limit = Clock::now() + m_returnLimit;
    while (!m_interrupted && Clock::now() < limit) {
        disconnect();
        // Each try gets two seconds at most and ends at the return limit. A server that is back
        // but does not have the source yet counts as a failed try.
        if (connect(std::min(Clock::now() + s_answerLimit, limit))) {
            std::cerr << "QVXCapture: sound source \"" << m_sourceName << "\" connected again" << std::endl;
            return true;
        }
        // A refused connection fails at once; without the pause the loop would spin.
        waitForInterrupt(std::min(Clock::now() + s_retryPause, limit));
    }
    disconnect();
    return false;
}

void PulseAudioSource::reportChange()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_changes;
    }
    m_changed.notify_all();
}

// Take this count before looking at the state, then pass it to waitForChange(). If it is 7 and a
// fragment arrives during the look, the count becomes 8 and the wait ends at once instead of
// missing it.
uint64_t PulseAudioSource::changesSeen()
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

bool PulseAudioSource::waitForChange(uint64_t seen, Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] { return m_changes != seen || m_interrupted; });
    return m_changes != seen && !m_interrupted;
}

void PulseAudioSource::waitForInterrupt(Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] { return m_interrupted.load(); });
}

bool PulseAudioSource::awaitReady(Clock::time_point deadline)
{
    while (true) {
        const uint64_t seen = changesSeen();
        Readiness state = Readiness::ConnectionFailed;
        {
            MainloopLock lock(m_mainloop);
            state = readiness();
        }
        if (state != Readiness::Pending)
            return state == Readiness::Ready;
        if (!waitForChange(seen, deadline))
            return false;
    }
}

PulseAudioSource::Readiness PulseAudioSource::readiness() const
{
    // The connection is checked before the stream, because losing it fails the stream too: in the
    // other order a lost server would pass for a lost source, and no reconnect would follow.
    if (m_context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        return Readiness::ConnectionFailed;
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return Readiness::Pending;
    // Without a stream, connect() is still at its first step and the context alone decides.
    if (m_stream == nullptr)
        return Readiness::Ready;
    const pa_stream_state_t stream = pa_stream_get_state(m_stream);
    if (!PA_STREAM_IS_GOOD(stream))
        return Readiness::StreamFailed;
    return stream == PA_STREAM_READY ? Readiness::Ready : Readiness::Pending;
}

bool PulseAudioSource::read(AudioChunk& chunk)
{
    if (m_stream == nullptr || m_interrupted)
        return false;
    chunk.description = m_format;
    chunk.bytes.resize(static_cast<size_t>(m_chunkFrames) * m_format.bytesPerFrameAllChannels());
    while (true) {
        switch (fill(chunk)) {
        case Fill::Filled:
            return true;
        case Fill::Interrupted:
            return false;
        case Fill::SourceGone:
            disconnect();
            return fail("it is gone");
        case Fill::ServerLost:
            // The break leaves only the switch, so the loop fills the chunk again from the start.
            if (reconnect())
                break;
            // An interrupted reconnect is no failure, so failure() stays as it was.
            if (m_interrupted)
                return false;
            return fail("the sound server did not come back within " + secondsText(m_returnLimit));
        }
    }
}

// A chunk cut short by the loss of the server is filled afresh once it is back: the capture
// time of the chunk places the sound after the gap.
PulseAudioSource::Fill PulseAudioSource::fill(AudioChunk& chunk)
{
    size_t filled = 0;
    const Clock::time_point deadline = Clock::now() + s_answerLimit;
    while (true) {
        const uint64_t seen = changesSeen();
        {
            MainloopLock lock(m_mainloop);
            const Readiness state = readiness();
            if (state == Readiness::StreamFailed)
                return Fill::SourceGone;
            if (state != Readiness::Ready)
                return Fill::ServerLost;
            filled += takeHeld(chunk.bytes.data() + filled, chunk.bytes.size() - filled);
            if (filled == chunk.bytes.size()) {
                chunk.captureTime = captureTimeOfRead(Clock::now());
                return Fill::Filled;
            }
        }
        // The wait fails at the deadline as well as on an interrupt. A silent server counts as
        // lost even while its connection still looks good.
        if (!waitForChange(seen, deadline))
            return m_interrupted ? Fill::Interrupted : Fill::ServerLost;
    }
}

size_t PulseAudioSource::takeHeld(uint8_t* into, size_t wanted)
{
    size_t taken = 0;
    // Left-over bytes go first, and a new fragment is fetched only once they are used up, since
    // nextFragment() overwrites m_pending. With 882 bytes wanted, 500 left over and a fragment of
    // 1000, this copies 500, then 382, and keeps 618.
    while (taken < wanted && (!m_pending.empty() || nextFragment())) {
        const size_t piece = std::min(wanted - taken, m_pending.size());
        std::memcpy(into + taken, m_pending.data(), piece);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(piece));
        taken += piece;
    }
    return taken;
}

// The stream hands its data out in fragments that must be dropped whole.
bool PulseAudioSource::nextFragment()
{
    const void* data = nullptr;
    size_t length = 0;
    if (pa_stream_peek(m_stream, &data, &length) < 0 || length == 0)
        return false;
    // A hole is sound the server lost: silence keeps the sound on time.
    if (data == nullptr)
        m_pending.assign(length, 0);
    else
        m_pending.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    // The data pointer is valid only until the drop, hence the copy above.
    pa_stream_drop(m_stream);
    return true;
}

// What the server and this source still hold was captured after the chunk just read, which
// ends that long before now.
std::optional<PulseAudioSource::Clock::time_point> PulseAudioSource::captureTimeOfRead(Clock::time_point now) const
{
    pa_usec_t streamLatency = 0;
    int negative = 0;
    // Before the first timing update there is no latency to ask for; the chunk then goes out
    // without a capture time.
    if (pa_stream_get_latency(m_stream, &streamLatency, &negative) < 0)
        return std::nullopt;
    const double pendingSeconds = double(m_pending.size() / m_format.bytesPerFrameAllChannels()) / m_format.sampleRate;
    const double heldSeconds = (negative != 0 ? 0.0 : double(streamLatency) / 1e6) + pendingSeconds;
    const double chunkSeconds = m_chunkFrames / m_format.sampleRate;
    // The result is the start of the chunk: 20 ms in the stream, 10 ms pending and a 10 ms chunk
    // put it 40 ms before now.
    return now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(heldSeconds + chunkSeconds));
}

bool PulseAudioSource::fail(const std::string& reason)
{
    const std::string failure = "sound source \"" + m_sourceName + "\": " + reason;
    std::cerr << "QVXCapture: " << failure << std::endl;
    std::lock_guard lock(m_mutex);
    m_failure = failure;
    return false;
}

std::string PulseAudioSource::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void PulseAudioSource::discardHeld()
{
    // m_stream is set and cleared on the reading thread without regard to this check, so call this
    // from that thread, between reads.
    if (m_stream == nullptr)
        return;
    MainloopLock lock(m_mainloop);
    m_pending.clear();
    while (nextFragment())
        m_pending.clear();
}

void PulseAudioSource::interrupt()
{
    {
        // m_interrupted is atomic, but without the lock it could change between a waiter's check
        // and its sleep, and the wake-up would be missed. Nothing resets it, so the source stays
        // ended.
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_changed.notify_all();
}

} // namespace QVXCapture
