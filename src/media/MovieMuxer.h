#pragma once

#include "FFmpegHandles.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

enum class MovieContainer { QuickTime, MPEG4, M4V };

// One compressed sample on its way into a movie; times in ticks of timeBase.
struct MoviePacket {
    std::span<const uint8_t> data;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    AVRational timeBase { 1, 1 };
    bool isSync = true;
};

// Writes H.264, AAC and 16-bit PCM streams into a QuickTime, MPEG-4 or M4V
// movie through libavformat. A stream's decoder configuration may arrive with
// its first samples (an H.264 stream copied from elsewhere), so the movie's
// header is written once every stream has one; packets before that are held.
// All calls may come from several threads.
class MovieMuxer {
public:
    MovieMuxer(const std::string& path, MovieContainer container);
    ~MovieMuxer();
    MovieMuxer(const MovieMuxer&) = delete;
    MovieMuxer& operator=(const MovieMuxer&) = delete;

    // The container can carry that codec; QuickTime alone carries PCM.
    static bool canCarry(MovieContainer container, AVCodecID codec);

    // Streams are added before start; each returns the stream's index.
    int addH264Stream(int width, int height);
    int addAacStream(int sampleRate, int channels, const std::vector<uint8_t>& audioSpecificConfig);
    int addPcmStream(int sampleRate, int channels);
    // Parameter sets without start codes; later calls for the same stream
    // are ignored.
    void setH264ParameterSets(int stream, std::span<const uint8_t> sps, std::span<const uint8_t> pps);
    bool isConfigured(int stream) const;

    void start();
    void writePacket(int stream, const MoviePacket& packet);
    // Writes what is held and the movie's index. Throws when a stream never
    // got its configuration or a write failed.
    void finish();

private:
    AVStream* newStream(AVMediaType type, AVCodecID codec);
    void writeHeaderWhenConfigured();
    void writeHeldPackets();
    void send(PacketPtr packet);
    bool allConfigured() const;

    mutable std::mutex m_mutex;
    std::string m_path;
    AVFormatContext* m_format = nullptr;
    bool m_started = false;
    bool m_headerWritten = false;
    bool m_fileOpen = false;
    std::deque<PacketPtr> m_held;
};

} // namespace media
