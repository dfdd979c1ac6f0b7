/*
 * Turns the plain function calls of the MP4 interface into work on file and track objects. Apart
 * from the one that frees atom data, the calls hand their body to guarded, so a body reports an
 * error by throwing and the caller sees that call's failure value. A body finds the file through
 * FileRegistry and, where it needs one, the track by its id, then passes the request on. The
 * create calls put a file into the registry and MP4Close takes it out, so a handle works only
 * between the two.
 */
#include "mp4.h"

#include "FileRegistry.h"
#include "TrackProperties.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

// Runs one call's body; an exception becomes the call's failure value and a
// line on standard error.
template <typename Result, typename Body>
Result guarded(const char* call, Result failure, Body&& body)
{
    try {
        // Result is deduced from the failure argument, and the body's value is converted to it.
        // That is why callers write uint32_t(0) or MP4SampleId(0) instead of a bare 0.
        return body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: failed (%s)\n", call, error.what());
    } catch (...) {
        // Something thrown that is not a std::exception has no text to print, but it must not
        // leave the call either.
        std::fprintf(stderr, "%s: failed\n", call);
    }
    return failure;
}

// Callers use the result without checking it, so an unknown handle has to end in an exception
// here.
Mp4File& fileOf(MP4FileHandle handle)
{
    return FileRegistry::find(handle);
}

// The file is looked up before the track, so a bad handle is reported ahead of a bad track id. The
// lookup is repeated in each call; none keeps a track reference for the next one.
Mp4Track& trackOf(MP4FileHandle handle, MP4TrackId trackId)
{
    return fileOf(handle).track(trackId);
}

// Throws, so it belongs inside a body given to guarded. The text in what starts the message, as in
// "file name is null".
void requirePointer(const void* pointer, const char* what)
{
    if (pointer == nullptr)
        throw std::runtime_error(std::string(what) + " is null");
}

// The decoder configuration record counts sequence parameter sets in 5 bits
// and picture parameter sets in 8.
constexpr size_t mostSequenceParameterSets = 31;
constexpr size_t mostPictureParameterSets = 255;

// Appends a copy of the bytes unless an equal set is already stored. Both outcomes return true and
// a refusal is an exception, so the result serves only as the callers' success value. The search
// for duplicates comes before the limit check, so repeating a known set succeeds even when the
// list is full.
bool addParameterSet(std::vector<std::vector<uint8_t>>& sets, size_t most, const uint8_t* bytes, uint16_t length)
{
    requirePointer(bytes, "parameter set");
    // With both ends given, std::equal compares lengths too, so a set that is merely the beginning
    // of another does not count as known.
    for (const auto& known : sets)
        if (std::equal(known.begin(), known.end(), bytes, bytes + length))
            return true;
    // With most = 31, the 32nd different set is refused and the list stays as it was; a count of
    // 32 would not fit in 5 bits.
    if (sets.size() == most)
        throw std::runtime_error("a track holds at most " + std::to_string(most) + " such parameter sets");
    sets.emplace_back(bytes, bytes + length);
    return true;
}

// Used by the calls that add parameter sets: a track of another kind throws before its format is
// touched.
Mp4Track& h264TrackOf(MP4FileHandle handle, MP4TrackId trackId)
{
    Mp4Track& track = trackOf(handle, trackId);
    if (track.kind() != TrackKind::H264Video)
        throw std::runtime_error("track " + std::to_string(trackId) + " is not an H.264 track");
    return track;
}

}  // namespace

MP4FileHandle MP4Create(const char* fileName, uint32_t flags)
{
    return guarded("MP4Create", MP4_INVALID_FILE_HANDLE, [&] {
        requirePointer(fileName, "file name");
        // The file is created before it is registered, so a failed creation leaves no handle
        // behind.
        return FileRegistry::add(Mp4File::create(fileName, flags));
    });
}

MP4FileHandle MP4CreateOnDescriptor(int descriptor, const char* fileName, uint32_t flags)
{
    return guarded("MP4CreateOnDescriptor", MP4_INVALID_FILE_HANDLE, [&] {
        requirePointer(fileName, "file name");
        return FileRegistry::add(Mp4File::createOnDescriptor(descriptor, fileName, flags));
    });
}

bool MP4Close(MP4FileHandle hFile, uint32_t flags)
{
    return guarded("MP4Close", false, [&] {
        // The file leaves the registry before close runs, so the handle is gone even when close
        // throws. The flag says "do not" while close takes "do", hence the comparison: flags 0
        // passes true, MP4_CLOSE_DO_NOT_COMPUTE_BITRATE passes false.
        FileRegistry::remove(hFile)->close((flags & MP4_CLOSE_DO_NOT_COMPUTE_BITRATE) == 0);
        return true;
    });
}

bool MP4WritePendingChunks(MP4FileHandle hFile)
{
    return guarded("MP4WritePendingChunks", false, [&] {
        fileOf(hFile).writePendingChunks();
        return true;
    });
}

bool MP4SetAudioProfileLevel(MP4FileHandle hFile, uint8_t value)
{
    return guarded("MP4SetAudioProfileLevel", false, [&] {
        fileOf(hFile).setAudioProfileLevel(value);
        return true;
    });
}

MP4TrackId MP4AddH264VideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                                uint16_t width, uint16_t height, uint8_t AVCProfileIndication,
                                uint8_t profile_compat, uint8_t AVCLevelIndication,
                                uint8_t sampleLenFieldSizeMinusOne)
{
    return guarded("MP4AddH264VideoTrack", MP4_INVALID_TRACK_ID, [&] {
        return fileOf(hFile).addH264VideoTrack(timeScale, sampleDuration, width, height, AVCProfileIndication,
                                               profile_compat, AVCLevelIndication, sampleLenFieldSizeMinusOne);
    });
}

bool MP4AddH264SequenceParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pSequence,
                                    uint16_t sequenceLen)
{
    return guarded("MP4AddH264SequenceParameterSet", false, [&] {
        // The track is looked up while the arguments are evaluated, so a wrong track is reported
        // before a null pSequence.
        return addParameterSet(h264TrackOf(hFile, trackId).format().sequenceParameterSets, mostSequenceParameterSets, pSequence, sequenceLen);
    });
}

bool MP4AddH264PictureParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pPict,
                                   uint16_t pictLen)
{
    return guarded("MP4AddH264PictureParameterSet", false, [&] {
        return addParameterSet(h264TrackOf(hFile, trackId).format().pictureParameterSets, mostPictureParameterSets, pPict, pictLen);
    });
}

MP4TrackId MP4AddAudioTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration, uint8_t audioType)
{
    return guarded("MP4AddAudioTrack", MP4_INVALID_TRACK_ID,
                   [&] { return fileOf(hFile).addAudioTrack(timeScale, sampleDuration, audioType); });
}

MP4TrackId MP4AddQVX2VideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                                uint16_t width, uint16_t height)
{
    return guarded("MP4AddQVX2VideoTrack", MP4_INVALID_TRACK_ID,
                   [&] { return fileOf(hFile).addQVX2VideoTrack(timeScale, sampleDuration, width, height); });
}

bool MP4SetTrackESConfiguration(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pConfig,
                                uint32_t configSize)
{
    return guarded("MP4SetTrackESConfiguration", false, [&] {
        Mp4Track& track = trackOf(hFile, trackId);
        // Excludes H.264 instead of asking for audio, because a QVX2 video track has an "esds" as
        // well.
        if (track.kind() == TrackKind::H264Video)
            throw std::runtime_error("an H.264 track has no elementary stream descriptor");
        // A null pointer is accepted with size 0; the assignment below then empties the stored
        // configuration.
        if (configSize > 0)
            requirePointer(pConfig, "configuration");
        track.format().decoderSpecificInfo.assign(pConfig, pConfig + configSize);
        return true;
    });
}

bool MP4SetTrackName(MP4FileHandle hFile, MP4TrackId trackId, const char* name)
{
    return guarded("MP4SetTrackName", false, [&] {
        requirePointer(name, "name");
        trackOf(hFile, trackId).setName(name);
        return true;
    });
}

bool MP4GetTrackIntegerProperty(MP4FileHandle hFile, MP4TrackId trackId, const char* propName, uint64_t* retvalue)
{
    return guarded("MP4GetTrackIntegerProperty", false, [&] {
        requirePointer(propName, "property name");
        requirePointer(retvalue, "result");
        // The width of chunk offsets belongs to the file, not the track, and decides which of the
        // "co64" and "stco" names is known. If the read throws, nothing has been stored in
        // *retvalue.
        Mp4File& file = fileOf(hFile);
        *retvalue = TrackProperties::read(file.track(trackId), file.usesLongChunkOffsets(), propName);
        return true;
    });
}

bool MP4SetTrackIntegerProperty(MP4FileHandle hFile, MP4TrackId trackId, const char* propName, int64_t value)
{
    return guarded("MP4SetTrackIntegerProperty", false, [&] {
        requirePointer(propName, "property name");
        TrackProperties::write(trackOf(hFile, trackId), propName, value);
        return true;
    });
}

MP4Duration MP4GetTrackDuration(MP4FileHandle hFile, MP4TrackId trackId)
{
    return guarded("MP4GetTrackDuration", MP4_INVALID_DURATION, [&] { return trackOf(hFile, trackId).duration(); });
}

uint32_t MP4GetTrackTimeScale(MP4FileHandle hFile, MP4TrackId trackId)
{
    return guarded("MP4GetTrackTimeScale", uint32_t(0), [&] { return trackOf(hFile, trackId).timeScale(); });
}

bool MP4GetTrackAtomData(MP4FileHandle hFile, MP4TrackId trackId, const char* atomName, uint8_t** outAtomData,
                         uint64_t* outDataSize)
{
    return guarded("MP4GetTrackAtomData", false, [&] {
        requirePointer(atomName, "atom name");
        requirePointer(outAtomData, "data output");
        requirePointer(outDataSize, "size output");
        // The payload and its copy are both complete before either output is set, so a failure at
        // any step leaves the outputs alone.
        const std::vector<uint8_t> payload = fileOf(hFile).trackBoxPayload(trackId, atomName);
        uint8_t* copy = new uint8_t[payload.size()];
        std::memcpy(copy, payload.data(), payload.size());
        *outAtomData = copy;
        *outDataSize = payload.size();
        return true;
    });
}

void MP4FreeTrackAtomData(uint8_t* atomData)
{
    // Matches the new[] in MP4GetTrackAtomData, so memory from malloc or from a vector must not be
    // passed here.
    delete[] atomData;
}

bool MP4WriteSample(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pBytes, uint32_t numBytes,
                    MP4Duration duration, MP4Duration renderingOffset, bool isSyncSample)
{
    return guarded("MP4WriteSample", false, [&] {
        if (numBytes > 0)
            requirePointer(pBytes, "sample");
        // Goes through the file instead of the track, because the sample may complete a chunk that
        // then has to be appended to the file.
        fileOf(hFile).writeSample(trackId, pBytes, numBytes, duration, renderingOffset, isSyncSample);
        return true;
    });
}

bool MP4ReserveTrackSamples(MP4FileHandle hFile, MP4TrackId trackId, uint32_t count)
{
    return guarded("MP4ReserveTrackSamples", false, [&] {
        trackOf(hFile, trackId).reserveSamples(count);
        return true;
    });
}

MP4SampleId MP4GetNumberOfTrackSamples(MP4FileHandle hFile, MP4TrackId trackId)
{
    // As ids count from 1, this number is also the last valid sample id.
    return guarded("MP4GetNumberOfTrackSamples", MP4SampleId(0),
                   [&] { return MP4SampleId(trackOf(hFile, trackId).samples().size()); });
}

uint32_t MP4GetSampleSize(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    return guarded("MP4GetSampleSize", uint32_t(0), [&] { return trackOf(hFile, trackId).sample(sampleId).size; });
}

MP4Timestamp MP4GetSampleTime(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    return guarded("MP4GetSampleTime", MP4_INVALID_TIMESTAMP,
                   [&] { return trackOf(hFile, trackId).sample(sampleId).time; });
}

MP4Duration MP4GetSampleDuration(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    // Accepted durations fit in 32 bits, so a real one cannot be mistaken for the failure value
    // UINT64_MAX.
    return guarded("MP4GetSampleDuration", MP4_INVALID_DURATION,
                   [&] { return MP4Duration(trackOf(hFile, trackId).sample(sampleId).duration); });
}

MP4Duration MP4GetSampleRenderingOffset(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    return guarded("MP4GetSampleRenderingOffset", MP4_INVALID_DURATION,
                   [&] { return MP4Duration(trackOf(hFile, trackId).sample(sampleId).renderingOffset); });
}

int8_t MP4GetSampleSync(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    // The answer has three values, so it must not be used as a bool: -1 for a missing sample would
    // count as true.
    return guarded("MP4GetSampleSync", int8_t(-1),
                   [&] { return int8_t(trackOf(hFile, trackId).sample(sampleId).sync ? 1 : 0); });
}

uint64_t MP4GetSampleFileOffset(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    // A result of 0 alone does not tell a waiting sample from a failed call; only the failure
    // prints a line.
    return guarded("MP4GetSampleFileOffset", uint64_t(0),
                   [&] { return trackOf(hFile, trackId).sample(sampleId).fileOffset; });
}

MP4SampleId MP4GetSampleIdFromTime(MP4FileHandle hFile, MP4TrackId trackId, MP4Timestamp when, bool wantSyncSample)
{
    // A time at or past the end of the track lies in no sample and gives the failure value.
    return guarded("MP4GetSampleIdFromTime", MP4_INVALID_SAMPLE_ID,
                   [&] { return trackOf(hFile, trackId).sampleIdAtTime(when, wantSyncSample); });
}
