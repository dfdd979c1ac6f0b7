/*
 * Passes one track's packets to the writer's muxer and decides when they are accepted. Data can be
 * pushed through append or pulled by a thread that keeps calling a block. The mutex guards the
 * flags and the drain, and is not held while the drain, the block or the writer runs, since these
 * can come back into the input.
 */
#include "AssetWriterInput.h"

#include "AssetWriter.h"

AssetWriterInput::AssetWriterInput(std::shared_ptr<AssetWriter> writer, int stream)
    : m_writer(std::move(writer))
    , m_stream(stream)
{
}

AssetWriterInput::~AssetWriterInput()
{
    stopRequests();
}

bool AssetWriterInput::isReadyForMoreMediaData() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return false;
    }
    return m_writer->status() == AssetWriter::Status::Writing;
}

void AssetWriterInput::waitForReadinessChange(std::chrono::milliseconds atMost) const
{
    std::unique_lock lock(m_mutex);
    // Can also wake without a change, so callers have to ask for readiness again.
    m_readiness.wait_for(lock, atMost);
}

void AssetWriterInput::readinessChanged()
{
    std::lock_guard lock(m_mutex);
    m_readiness.notify_all();
}

bool AssetWriterInput::expectsMediaDataInRealTime() const
{
    std::lock_guard lock(m_mutex);
    return m_expectsRealTime;
}

void AssetWriterInput::setExpectsMediaDataInRealTime(bool expects)
{
    std::lock_guard lock(m_mutex);
    m_expectsRealTime = expects;
}

bool AssetWriterInput::append(const media::MoviePacket& packet)
{
    if (!isReadyForMoreMediaData())
        return false;
    try {
        m_writer->muxer().writePacket(m_stream, packet);
        return true;
    } catch (const std::exception& error) {
        m_writer->fail(error.what());
        return false;
    }
}

void AssetWriterInput::setDrain(std::function<void()> drain)
{
    std::lock_guard lock(m_mutex);
    m_drain = std::move(drain);
}

void AssetWriterInput::markAsFinished()
{
    std::function<void()> drain;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        // Taken out under the lock, so a second call cannot run it again.
        drain = std::move(m_drain);
        m_drain = nullptr;
    }
    // Runs before m_finished is set, or the packets it appends would be refused.
    if (drain)
        drain();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_readiness.notify_all();
}

void AssetWriterInput::requestMediaDataWhenReady(std::function<void()> block)
{
    // Assigning over a thread that is still joinable would end the program.
    stopRequests();
    std::lock_guard lock(m_mutex);
    m_stopRequests = false;
    m_requester = std::thread([this, block = std::move(block)] { serveRequests(block); });
}

void AssetWriterInput::stopRequests()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequests = true;
        m_readiness.notify_all();
    }
    if (!m_requester.joinable())
        return;
    // The block may call this on the requester thread itself, which cannot join itself.
    if (m_requester.get_id() == std::this_thread::get_id())
        m_requester.detach();
    else
        m_requester.join();
}

bool AssetWriterInput::writerIsDone() const
{
    const AssetWriter::Status status = m_writer->status();
    return status == AssetWriter::Status::Completed || status == AssetWriter::Status::Failed;
}

void AssetWriterInput::serveRequests(const std::function<void()>& block)
{
    constexpr std::chrono::milliseconds kPollInterval { 10 };
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // A writer's change of status does not end this wait, so it is noticed within about 10
            // ms, when the wait times out.
            m_readiness.wait_for(lock, kPollInterval, [this] { return m_stopRequests || m_finished; });
            if (m_stopRequests || m_finished)
                return;
        }
        if (writerIsDone())
            return;
        if (isReadyForMoreMediaData())
            block();
    }
}
