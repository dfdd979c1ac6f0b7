#include "AssetWriterInput.h"

#include "AssetWriter.h"

AssetWriterInput::AssetWriterInput(std::shared_ptr<AssetWriter> writer, int stream)
    : m_writer(std::move(writer))
    , m_stream(stream)
{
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
        drain = std::move(m_drain);
        m_drain = nullptr;
    }
    if (drain)
        drain();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_readiness.notify_all();
}
