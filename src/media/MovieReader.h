#pragma once

#include "FFmpegHandles.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace media {

// One track of a movie as the player sees it. Times are in microseconds.
struct MovieTrack {
    int index = -1;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    // The stored picture size, before the display matrix turns it.
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t startTime = 0;
    int64_t duration = 0;
    // Degrees counter-clockwise, as the display matrix turns the picture.
    double rotation = 0;
    // The display matrix as an affine map: x' = a x + c y + tx, y' = b x + d y + ty.
    std::array<double, 6> transform { 1, 0, 0, 1, 0, 0 };
};

// Reads a movie opened once: its tracks and their properties, and the
// decoded frames of one chosen track from any time on. Other programs
// write these files, so every failure is a MediaError, never a crash.
class MovieReader {
public:
    explicit MovieReader(const std::string& path);

    const std::vector<MovieTrack>& tracks() const { return m_tracks; }
    // Null when the movie has no track of the type.
    const MovieTrack* firstTrack(AVMediaType type) const;
    // The longest of the tracks' ends.
    int64_t duration() const;

    // The track that nextFrame decodes; reading starts at its beginning.
    void selectTrack(int index);
    // From the key frame at or before the time, decoding on: the next frame
    // is the one shown at that time (or the first after it).
    void seek(int64_t time);
    // Null at the end of the track; valid until the next call.
    const AVFrame* nextFrame();
    // When the frame starts, in microseconds.
    int64_t frameTime(const AVFrame* frame) const;
    // When the frame ends, in microseconds.
    int64_t frameEnd(const AVFrame* frame) const;

    // Frame 0 of the first video track, null when there is none.
    const AVFrame* firstVideoFrame();

private:
    void readTracks();
    CodecContextPtr& decoderFor(int index);
    bool receiveFrame();
    bool sendNextPacket();
    int64_t toMicroseconds(int64_t value) const;

    std::string m_path;
    InputFormatContextPtr m_input;
    std::vector<MovieTrack> m_tracks;
    std::map<int, CodecContextPtr> m_decoders;
    int m_selected = -1;
    int64_t m_skipBefore = INT64_MIN;
    bool m_drained = false;
    PacketPtr m_packet;
    FramePtr m_frame;
};

} // namespace media
