/*
 * Writes an MP4 file with positioned writes, so that parts whose size is known only at the end can
 * be filled in later. Creation puts the file header at offset 0, and each sample then goes into
 * its track's buffer until that track has a second's worth, which is written as one chunk at
 * dataEnd. dataEnd is shared by all tracks and moves only after a chunk is completely written, so
 * chunks of different tracks lie end to end. Closing writes the leftover chunks, then the movie
 * box behind them, then the media data header in the space before the data.
 */
#include "Mp4File.h"

#include "mp4.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <unistd.h>

namespace {

// The span is 66 years with 17 leap days: 24107 days of 86400 seconds.
constexpr uint64_t secondsFrom1904To1970 = 2082844800;
constexpr uint8_t visualStreamType = 4;
constexpr uint8_t audioStreamType = 5;
constexpr uint8_t qvx2ObjectTypeIndication = 0xD0;

// Reads errno, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void systemFailure(const std::string& step, const std::string& path)
{
    throw std::runtime_error(step + " " + path + ": " + std::strerror(errno));
}

// Sample tables hold 32-bit durations and offsets: 4294967295 passes, 4294967296 throws instead of
// wrapping to 0.
uint32_t checkedDuration(uint64_t duration, const char* what)
{
    if (duration > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error(std::string(what) + " " + std::to_string(duration) + " does not fit in 32 bits");
    return uint32_t(duration);
}

}  // namespace

std::unique_ptr<Mp4File> Mp4File::create(const std::string& path, uint32_t flags)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        systemFailure("cannot create", path);
    return start(path, descriptor, flags);
}

std::unique_ptr<Mp4File> Mp4File::createOnDescriptor(int descriptor, const std::string& name, uint32_t flags)
{
    // The duplicate lets this object close its own descriptor while the caller's stays open.
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        systemFailure("cannot take over the descriptor of", name);
    if (::ftruncate(own, 0) != 0) {
        // Closing may overwrite errno, so the reason for the failed truncation is kept for the
        // message.
        const int error = errno;
        ::close(own);
        errno = error;
        systemFailure("cannot empty", name);
    }
    return start(name, own, flags);
}

std::unique_ptr<Mp4File> Mp4File::start(const std::string& path, int descriptor, uint32_t flags)
{
    // The object owns the descriptor from here, so if writing the header throws, its destructor
    // closes it.
    std::unique_ptr<Mp4File> file(new Mp4File(path, descriptor, flags));
    file->writeAt(0, MovieBoxes::fileHeader());
    return file;
}

Mp4File::Mp4File(std::string path, int descriptor, uint32_t flags)
    : path(std::move(path)), descriptor(descriptor), flags(flags),
      creationTime(uint64_t(std::time(nullptr)) + secondsFrom1904To1970)
{
}

Mp4File::~Mp4File()
{
    closeDescriptor();
}

// The -1 marks the descriptor as gone, which lets the destructor run after close() without closing
// a number that may by then belong to another file.
void Mp4File::closeDescriptor()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// Ids count from 1 without gaps, and track() depends on this to turn an id into an index. The
// tracks are held by pointer, so a returned reference stays valid when the vector grows. A zero
// time scale is refused because bitrates() divides by it.
Mp4Track& Mp4File::addTrack(TrackKind kind, uint32_t timeScale, uint64_t sampleDuration)
{
    if (timeScale == 0)
        throw std::runtime_error("a track needs a time scale above 0");
    const uint32_t duration = checkedDuration(sampleDuration, "sample duration");
    tracks.push_back(std::make_unique<Mp4Track>(uint32_t(tracks.size() + 1), kind, timeScale, duration));
    return *tracks.back();
}

uint32_t Mp4File::addH264VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                    uint8_t profile, uint8_t compatibility, uint8_t level,
                                    uint8_t lengthSizeMinusOne)
{
    // The field holds the length minus one, so 3 means 4 bytes. Checking before addTrack() means
    // that a refused call leaves no track behind.
    if (lengthSizeMinusOne > 3)
        throw std::runtime_error("NAL length size must be 1 to 4 bytes");
    Mp4Track& track = addTrack(TrackKind::H264Video, timeScale, sampleDuration);
    TrackFormat& format = track.format();
    format.width = width;
    format.height = height;
    format.profileIndication = profile;
    format.profileCompatibility = compatibility;
    format.levelIndication = level;
    format.lengthSizeMinusOne = lengthSizeMinusOne;
    return track.id();
}

uint32_t Mp4File::addAudioTrack(uint32_t timeScale, uint64_t sampleDuration, uint8_t objectTypeIndication)
{
    Mp4Track& track = addTrack(TrackKind::Audio, timeScale, sampleDuration);
    track.format().objectTypeIndication = objectTypeIndication;
    track.format().streamType = audioStreamType;
    return track.id();
}

uint32_t Mp4File::addQVX2VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height)
{
    Mp4Track& track = addTrack(TrackKind::QVX2Video, timeScale, sampleDuration);
    TrackFormat& format = track.format();
    format.width = width;
    format.height = height;
    format.esId = 0;
    format.objectTypeIndication = qvx2ObjectTypeIndication;
    format.streamType = visualStreamType;
    return track.id();
}

Mp4Track& Mp4File::track(uint32_t trackId)
{
    if (trackId == 0 || trackId > tracks.size())
        throw std::runtime_error("no track " + std::to_string(trackId));
    return *tracks[trackId - 1];
}

bool Mp4File::usesLongChunkOffsets() const
{
    return (flags & MP4_CREATE_64BIT_DATA) != 0;
}

// Both 32-bit checks come before the sample is appended, so a value that does not fit leaves the
// track unchanged. MP4_INVALID_DURATION selects the track's default duration.
void Mp4File::writeSample(uint32_t trackId, const uint8_t* bytes, uint32_t size, uint64_t duration,
                          uint64_t renderingOffset, bool sync)
{
    Mp4Track& target = track(trackId);
    const uint32_t sampleDuration =
        duration == MP4_INVALID_DURATION ? target.defaultSampleDuration() : checkedDuration(duration, "duration");
    const uint32_t offset = checkedDuration(renderingOffset, "rendering offset");
    target.appendSample(bytes, size, sampleDuration, offset, sync);
    if (!target.chunkIsDue())
        return;
    try {
        writeChunk(target);
    } catch (...) {
        // Only the new sample is taken back; earlier ones stay pending. The caller can therefore
        // pass the same sample again without it appearing twice.
        target.dropLastSample();
        throw;
    }
}

void Mp4File::writeChunk(Mp4Track& track)
{
    // The size is taken first because markChunkWritten() empties the buffer. A 5000-byte first
    // chunk goes to offset 48 and moves dataEnd to 5048. If the write throws, dataEnd stays put
    // and the next chunk overwrites any partial bytes.
    const uint64_t chunkSize = track.pendingChunk().size();
    writeAt(dataEnd, track.pendingChunk());
    track.markChunkWritten(dataEnd);
    dataEnd += chunkSize;
}

// One pwrite may store fewer bytes than asked, so the loop goes on from the first unwritten byte,
// and a call interrupted by a signal is repeated.
void Mp4File::writeAt(uint64_t offset, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            systemFailure("cannot write", path);
        done += size_t(written);
    }
}

MovieSettings Mp4File::movieSettings(bool computesBitrates) const
{
    MovieSettings settings;
    settings.longTimes = (flags & MP4_CREATE_64BIT_TIME) != 0;
    settings.longChunkOffsets = usesLongChunkOffsets();
    settings.computesBitrates = computesBitrates;
    settings.audioProfileLevel = audioProfileLevel;
    settings.creationTime = creationTime;
    return settings;
}

// Builds the track's box in memory from the tables as they stand, writing nothing to the file, and
// returns the payload of the first box whose path matches. The path is given relative to "trak".
std::vector<uint8_t> Mp4File::trackBoxPayload(uint32_t trackId, std::string_view boxPath)
{
    const MovieSettings settings = movieSettings(true);
    BoxWriter out(true);
    MovieBoxes(settings, tracks).trak(out, track(trackId));
    const std::string wanted = "trak." + std::string(boxPath);
    for (const BoxWriter::BoxPlace& place : out.places())
        if (place.path == wanted)
            return {out.data().begin() + place.payloadStart, out.data().begin() + place.end};
    throw std::runtime_error("track " + std::to_string(trackId) + " has no box \"" + std::string(boxPath) + "\"");
}

// Every track's chunk is tried, so one that cannot be written costs no other
// track its samples; the first failure is passed on.
void Mp4File::writePendingChunks()
{
    std::exception_ptr firstFailure;
    for (const auto& track : tracks) {
        // Marking a chunk written with no samples pending would add an empty entry to the chunk
        // table.
        if (!track->hasPendingChunk())
            continue;
        try {
            writeChunk(*track);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// The order matters: pending chunks settle dataEnd and the sample offsets that the movie box is
// derived from. Writing the movie box leaves dataEnd alone, so the size in the header covers media
// data only: with dataEnd at 5048 it is 5000. If any step throws, the later ones are skipped.
void Mp4File::close(bool computesBitrates)
{
    try {
        writePendingChunks();
        const MovieSettings settings = movieSettings(computesBitrates);
        BoxWriter movie;
        MovieBoxes(settings, tracks).moov(movie);
        writeAt(dataEnd, movie.data());
        writeAt(MovieBoxes::mediaDataHeaderOffset, MovieBoxes::mediaDataHeader(dataEnd - MovieBoxes::mediaDataStart));
    } catch (...) {
        closeDescriptor();
        throw;
    }
    // Called directly because the result counts: some file systems report a failed write only on
    // closing.
    if (::close(descriptor) != 0) {
        descriptor = -1;
        systemFailure("cannot close", path);
    }
    descriptor = -1;
}
