#pragma once

#include "AudioFormat.h"
#include "CreatorAttributes.h"
#include "H264PerfMode.h"
#include "TrackTagType.h"
#include "mp4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PLOX {

class AACEncoder;
class AACTrack;
class H264Track;
class QVX2Track;
class RawQVX2Track;
class WriterImpl;

// Writes one PLOX recording: an MP4 file whose tracks are named by their
// role, followed by the creator atom "QVXR", with a backup index at
// path + ".bif" kept current while the file is written. Every MP4 library
// call on the file goes through one mutex, so tracks may be fed from
// different threads. Failures are thrown as std::runtime_error naming the step.
class Writer {
public:
    static std::shared_ptr<Writer> create(const std::string& path, CreatorAttributes creator);
    virtual ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    std::shared_ptr<H264Track> createH264Track(std::uint32_t width, std::uint32_t height, double framesPerSecond,
                                               TrackTagType tag, H264_Perf_Mode performanceMode, bool flag);
    std::shared_ptr<AACTrack> createAACTrack(const AudioFormat& format, TrackTagType tag,
                                             std::shared_ptr<AACEncoder> encoder);
    // Screen tracks in the system's own codec: compressed here from BGRA
    // frames, or stored as compressed elsewhere.
    std::shared_ptr<QVX2Track> createQVX2Track(std::int32_t width, std::int32_t height, std::uint32_t timeScale,
                                               TrackTagType tag);
    std::shared_ptr<RawQVX2Track> createRawQVX2Track(std::int32_t width, std::int32_t height, std::uint32_t timeScale,
                                                     TrackTagType tag);

    // Flushes every track, writes the MP4 index and appends the creator atom;
    // a second call does nothing. Tracks must not be used afterwards. When any
    // of it fails (a full disk) the first failure is thrown once the file is
    // closed, and the backup index stays on disk for the recoverer.
    void close();

    // Absent once closed.
    MP4FileHandle mp4v2FileHandle() const;

    // Appends the complete entries of metadata stream files to a closed MP4 file, in one "QVXM"
    // atom (see MetaDataAtomWriter).
    static void appendMetaDataFiles(const std::string& path, const std::vector<std::string>& streamFiles);

private:
    explicit Writer(std::unique_ptr<WriterImpl> impl);

    std::unique_ptr<WriterImpl> m_impl;
};

} // namespace PLOX
