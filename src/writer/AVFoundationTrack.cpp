/*
 * Forwards the calls common to all tracks to the writer input that a derived class creates, and
 * ends that input on destruction.
 */
#include "AVFoundationTrack.h"

#include "AVAssetWriterTimeoutWaiter.h"
#include "AssetWriterInput.h"

AVFoundationTrack::~AVFoundationTrack()
{
    endInput();
}

void AVFoundationTrack::endInput()
{
    // The input is still null if a derived constructor threw before creating it. Otherwise this
    // runs twice, from the derived destructor and then the base one, so both calls below get
    // repeated.
    if (!m_writerInput)
        return;
    m_writerInput->stopRequests();
    m_writerInput->markAsFinished();
}

bool AVFoundationTrack::waitUntilReady() const
{
    return AVAssetWriterTimeoutWaiter::waitForWriter(*m_writerInput, kReadinessTimeout);
}

bool AVFoundationTrack::expectsMediaDataInRealTime() const
{
    return m_writerInput->expectsMediaDataInRealTime();
}

void AVFoundationTrack::setExpectsMediaDataInRealTime(bool expects)
{
    m_writerInput->setExpectsMediaDataInRealTime(expects);
}

bool AVFoundationTrack::isReadyForMoreMediaData() const
{
    return m_writerInput->isReadyForMoreMediaData();
}

void AVFoundationTrack::markAsFinished()
{
    m_writerInput->markAsFinished();
}

void AVFoundationTrack::requestMediaDataWhenReady(std::function<void()> block)
{
    m_writerInput->requestMediaDataWhenReady(std::move(block));
}
