#include "mp4.h"

#include <cstdio>

// Placeholder bodies: every call fails cleanly until the writer lands.
namespace {
void reportFailure(const char* call)
{
    std::fprintf(stderr, "%s: failed\n", call);
}
}  // namespace

MP4FileHandle MP4Create(const char*, uint32_t) { reportFailure("MP4Create"); return MP4_INVALID_FILE_HANDLE; }
void MP4Close(MP4FileHandle, uint32_t) { reportFailure("MP4Close"); }
bool MP4SetAudioProfileLevel(MP4FileHandle, uint8_t) { reportFailure("MP4SetAudioProfileLevel"); return false; }
MP4TrackId MP4AddH264VideoTrack(MP4FileHandle, uint32_t, MP4Duration, uint16_t, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t) { reportFailure("MP4AddH264VideoTrack"); return MP4_INVALID_TRACK_ID; }
bool MP4AddH264SequenceParameterSet(MP4FileHandle, MP4TrackId, const uint8_t*, uint16_t) { reportFailure("MP4AddH264SequenceParameterSet"); return false; }
bool MP4AddH264PictureParameterSet(MP4FileHandle, MP4TrackId, const uint8_t*, uint16_t) { reportFailure("MP4AddH264PictureParameterSet"); return false; }
MP4TrackId MP4AddAudioTrack(MP4FileHandle, uint32_t, MP4Duration, uint8_t) { reportFailure("MP4AddAudioTrack"); return MP4_INVALID_TRACK_ID; }
MP4TrackId MP4AddQVX2VideoTrack(MP4FileHandle, uint32_t, MP4Duration, uint16_t, uint16_t) { reportFailure("MP4AddQVX2VideoTrack"); return MP4_INVALID_TRACK_ID; }
bool MP4SetTrackESConfiguration(MP4FileHandle, MP4TrackId, const uint8_t*, uint32_t) { reportFailure("MP4SetTrackESConfiguration"); return false; }
bool MP4SetTrackName(MP4FileHandle, MP4TrackId, const char*) { reportFailure("MP4SetTrackName"); return false; }
bool MP4GetTrackIntegerProperty(MP4FileHandle, MP4TrackId, const char*, uint64_t*) { reportFailure("MP4GetTrackIntegerProperty"); return false; }
bool MP4SetTrackIntegerProperty(MP4FileHandle, MP4TrackId, const char*, int64_t) { reportFailure("MP4SetTrackIntegerProperty"); return false; }
MP4Duration MP4GetTrackDuration(MP4FileHandle, MP4TrackId) { reportFailure("MP4GetTrackDuration"); return MP4_INVALID_DURATION; }
uint32_t MP4GetTrackTimeScale(MP4FileHandle, MP4TrackId) { reportFailure("MP4GetTrackTimeScale"); return 0; }
bool MP4GetTrackAtomData(MP4FileHandle, MP4TrackId, const char*, uint8_t**, uint64_t*) { reportFailure("MP4GetTrackAtomData"); return false; }
void MP4FreeTrackAtomData(uint8_t* atomData) { delete[] atomData; }
bool MP4WriteSample(MP4FileHandle, MP4TrackId, const uint8_t*, uint32_t, MP4Duration, MP4Duration, bool) { reportFailure("MP4WriteSample"); return false; }
MP4SampleId MP4GetNumberOfTrackSamples(MP4FileHandle, MP4TrackId) { reportFailure("MP4GetNumberOfTrackSamples"); return 0; }
uint32_t MP4GetSampleSize(MP4FileHandle, MP4TrackId, MP4SampleId) { reportFailure("MP4GetSampleSize"); return 0; }
MP4Timestamp MP4GetSampleTime(MP4FileHandle, MP4TrackId, MP4SampleId) { reportFailure("MP4GetSampleTime"); return MP4_INVALID_TIMESTAMP; }
MP4Duration MP4GetSampleDuration(MP4FileHandle, MP4TrackId, MP4SampleId) { reportFailure("MP4GetSampleDuration"); return MP4_INVALID_DURATION; }
MP4Duration MP4GetSampleRenderingOffset(MP4FileHandle, MP4TrackId, MP4SampleId) { reportFailure("MP4GetSampleRenderingOffset"); return MP4_INVALID_DURATION; }
int8_t MP4GetSampleSync(MP4FileHandle, MP4TrackId, MP4SampleId) { reportFailure("MP4GetSampleSync"); return -1; }
uint64_t MP4GetSampleFileOffset(MP4FileHandle, MP4TrackId, MP4SampleId) { reportFailure("MP4GetSampleFileOffset"); return 0; }
MP4SampleId MP4GetSampleIdFromTime(MP4FileHandle, MP4TrackId, MP4Timestamp, bool) { reportFailure("MP4GetSampleIdFromTime"); return MP4_INVALID_SAMPLE_ID; }
