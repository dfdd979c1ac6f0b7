#pragma once

#include "MediaDataReadiness.h"
#include "MovieMuxer.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class AssetWriter;

// One track's way into a movie being written. It is ready for data while
// its writer writes and it has not been marked finished.
class AssetWriterInput : public MediaDataReadiness {
public:
    AssetWriterInput(std::shared_ptr<AssetWriter> writer, int stream);
    ~AssetWriterInput() override;

    int stream() const { return m_stream; }
    std::shared_ptr<AssetWriter> writer() const { return m_writer; }

    bool isReadyForMoreMediaData() const override;
    void waitForReadinessChange(std::chrono::milliseconds atMost) const override;
    void readinessChanged();

    bool expectsMediaDataInRealTime() const;
    void setExpectsMediaDataInRealTime(bool expects);

    // False when the input is not ready or the write failed; a failed
    // write fails the whole writer.
    bool append(const media::MoviePacket& packet);

    // Run once when the input is finished, before the movie's index is
    // written: the track's encoder hands over what it still holds.
    void setDrain(std::function<void()> drain);
    // Nothing is appended afterwards.
    void markAsFinished();

    // Calls the block on a thread of its own whenever the input is ready,
    // at most every 10 ms, until the input is finished, the writer is done
    // or the requests are stopped. The block appends what it has and marks
    // the input finished when it has no more.
    void requestMediaDataWhenReady(std::function<void()> block);
    void stopRequests();

private:
    void serveRequests(const std::function<void()>& block);
    bool writerIsDone() const;

    std::shared_ptr<AssetWriter> m_writer;
    int m_stream;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_readiness;
    std::function<void()> m_drain;
    bool m_finished = false;
    bool m_expectsRealTime = false;
    bool m_stopRequests = false;
    std::thread m_requester;
};
