#pragma once

// Our MP4 writer: the calls the recording library makes to write an MP4 file
// while it records and to read back its sample tables for the backup index.
//
// Layout of a file while it is written (crash-safe): "ftyp", then the media
// data. Each track gathers its samples into a chunk in memory; the chunk is
// appended to the file once it holds about one second of track time, and at
// MP4Close. "moov" (all sample tables) is written only by MP4Close. A file
// cut off before MP4Close holds every written chunk, and the sample queries
// below tell where each of their samples lies.
//
// Which samples have reached the file: read the track's integer property
// "mdia.minf.stbl.co64.entryCount" ("mdia.minf.stbl.stco.entryCount" for a
// file made without MP4_CREATE_64BIT_DATA): it is the number of chunks of the
// track written so far. When it grows, every sample written to the track up
// to then is in the file, so MP4GetSampleFileOffset answers for it; a sample
// still waiting in the chunk buffer has file offset 0. The other sample
// queries answer for every sample written so far.
//
// Errors: every call reports failure through its return value (the failure
// value is given with each call) and prints "<call>: failed" or the reason to
// standard error. Garbage or closed handles, unknown track or sample ids and
// null pointers are refused the same way and never crash.
//
// Threads: calls on one file must not run at the same time; calls on
// different files may.

#include <cstdint>

using MP4FileHandle = void*;
using MP4TrackId = uint32_t;
using MP4SampleId = uint32_t;
using MP4Timestamp = uint64_t;
using MP4Duration = uint64_t;

constexpr MP4FileHandle MP4_INVALID_FILE_HANDLE = nullptr;
constexpr MP4TrackId MP4_INVALID_TRACK_ID = 0;
constexpr MP4SampleId MP4_INVALID_SAMPLE_ID = 0;
constexpr MP4Timestamp MP4_INVALID_TIMESTAMP = UINT64_MAX;
constexpr MP4Duration MP4_INVALID_DURATION = UINT64_MAX;

// MP4Create flags.
constexpr uint32_t MP4_CREATE_64BIT_DATA = 0x01;  // 64-bit chunk offsets ("co64")
constexpr uint32_t MP4_CREATE_64BIT_TIME = 0x02;  // 64-bit times in the headers

// MP4Close flags.
constexpr uint32_t MP4_CLOSE_DO_NOT_COMPUTE_BITRATE = 0x01;

// Object type indications of the "esds" decoder configuration.
constexpr uint8_t MP4_MPEG4_AUDIO_TYPE = 0x40;

// --- file ---------------------------------------------------------------

// Creates (truncates) the file and writes its header. Failure: null.
MP4FileHandle MP4Create(const char* fileName, uint32_t flags = 0);

// The same on a file the caller opened for writing, so that the caller decides
// how the name is looked up and who may read the file. The file is emptied;
// the library writes through a duplicate of the descriptor, which MP4Close
// closes, and the caller keeps its own. The name only names the file in
// messages. Failure: null.
MP4FileHandle MP4CreateOnDescriptor(int descriptor, const char* fileName, uint32_t flags = 0);

// Writes the chunks still held in memory and the movie header, then closes
// the file and frees the handle. Without MP4_CLOSE_DO_NOT_COMPUTE_BITRATE
// the average and peak bit rates are written into each "esds". The handle
// is freed even when writing fails. Failure (a chunk or the header could not
// be written, a full disk): false; the file then has no movie header, but
// every chunk that reached it stays where the sample queries said.
bool MP4Close(MP4FileHandle hFile, uint32_t flags = 0);

// Writes the chunk each track is still gathering, so that every sample
// written so far lies in the file and MP4GetSampleFileOffset answers for it.
// A caller keeping its own index of the samples calls it before MP4Close,
// which can then fail only at the header. Failure: false; the chunks that
// were written stay written.
bool MP4WritePendingChunks(MP4FileHandle hFile);

// Audio profile level of the file's initial object descriptor ("iods");
// 0xFF (no capability required) unless set. Failure: false.
bool MP4SetAudioProfileLevel(MP4FileHandle hFile, uint8_t value);

// --- tracks ---------------------------------------------------------------

// Adds an H.264 video track ("avc1" with "avcC"). sampleDuration is the
// duration MP4WriteSample uses when given MP4_INVALID_DURATION. The profile,
// compatibility and level bytes go into "avcC" as given. Failure: 0.
MP4TrackId MP4AddH264VideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                                uint16_t width, uint16_t height, uint8_t AVCProfileIndication,
                                uint8_t profile_compat, uint8_t AVCLevelIndication,
                                uint8_t sampleLenFieldSizeMinusOne);

// Adds a sequence / picture parameter set to the track's "avcC"; a set that
// is already there is not added again. Failure: false.
bool MP4AddH264SequenceParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pSequence,
                                    uint16_t sequenceLen);
bool MP4AddH264PictureParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pPict,
                                   uint16_t pictLen);

// Adds an audio track ("mp4a" with "esds", 2 channels and 16 bits per sample
// until set otherwise) with the given object type indication. Failure: 0.
MP4TrackId MP4AddAudioTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                            uint8_t audioType = MP4_MPEG4_AUDIO_TYPE);

// Adds a QVX2 screen-codec video track: a "qvx2" visual sample entry whose
// "esds" has ES id 0, object type indication 0xD0 and stream type 4.
// Failure: 0.
MP4TrackId MP4AddQVX2VideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                                uint16_t width, uint16_t height);

// Sets the decoder-specific information of the track's "esds" (the
// AudioSpecificConfig of an AAC track). Failure: false.
bool MP4SetTrackESConfiguration(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pConfig,
                                uint32_t configSize);

// Stores the track's name in "udta.name". Failure: false.
bool MP4SetTrackName(MP4FileHandle hFile, MP4TrackId trackId, const char* name);

// Track properties by dotted name. Known names:
//   "mdia.minf.stbl.co64.entryCount" / "mdia.minf.stbl.stco.entryCount"
//       chunks written to the file (read only; see the top of this header)
//   "mdia.minf.stbl.stsz.sampleCount"      samples written (read only)
//   "mdia.mdhd.timeScale", "mdia.mdhd.duration"  (read only)
//   "mdia.minf.stbl.stsd.*[0].channels", "mdia.minf.stbl.stsd.mp4a.channels"
//   "mdia.minf.stbl.stsd.*[0].sampleSize", "mdia.minf.stbl.stsd.mp4a.sampleSize"
//   "mdia.minf.stbl.stsd.<entry>.width", "mdia.minf.stbl.stsd.<entry>.height"
//   "mdia.minf.stbl.stsd.<entry>.esds.ESID"
//   "mdia.minf.stbl.stsd.<entry>.esds.decConfigDescr.objectTypeId"
//   "mdia.minf.stbl.stsd.<entry>.esds.decConfigDescr.streamType"
// where <entry> is the track's sample-entry type ("avc1", "mp4a", "qvx2")
// or "*[0]". Unknown names, and names that do not fit the track, fail.
// Failure: false, *retvalue untouched.
bool MP4GetTrackIntegerProperty(MP4FileHandle hFile, MP4TrackId trackId, const char* propName,
                                uint64_t* retvalue);
bool MP4SetTrackIntegerProperty(MP4FileHandle hFile, MP4TrackId trackId, const char* propName,
                                int64_t value);

// Track duration in the track's time scale. Failure: MP4_INVALID_DURATION.
MP4Duration MP4GetTrackDuration(MP4FileHandle hFile, MP4TrackId trackId);

// Failure: 0.
uint32_t MP4GetTrackTimeScale(MP4FileHandle hFile, MP4TrackId trackId);

// A copy of the payload (the bytes after the 8-byte size and type) of the
// track's box at a dotted path relative to "trak", for example
// "mdia.minf.stbl.stsd" or "mdia.minf.stbl.stsd.qvx2.esds", as it would be
// written now. Free it with MP4FreeTrackAtomData. Failure: false, outputs
// untouched.
bool MP4GetTrackAtomData(MP4FileHandle hFile, MP4TrackId trackId, const char* atomName,
                         uint8_t** outAtomData, uint64_t* outDataSize);

// Frees data from MP4GetTrackAtomData; null is ignored.
void MP4FreeTrackAtomData(uint8_t* atomData);

// --- samples --------------------------------------------------------------

// Appends one sample to the track. duration MP4_INVALID_DURATION means the
// track's sample duration; renderingOffset is composition time minus
// decoding time. Durations and rendering offsets must fit in 32 bits.
// Failure: false, and the sample is not part of the track.
bool MP4WriteSample(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t* pBytes, uint32_t numBytes,
                    MP4Duration duration = MP4_INVALID_DURATION, MP4Duration renderingOffset = 0,
                    bool isSyncSample = true);

// Makes room in the track's sample table for count samples in all, so that a
// writer that knows how many will come spares the table's regrowth. Failure: false.
bool MP4ReserveTrackSamples(MP4FileHandle hFile, MP4TrackId trackId, uint32_t count);

// Number of samples written to the track. Failure: 0.
MP4SampleId MP4GetNumberOfTrackSamples(MP4FileHandle hFile, MP4TrackId trackId);

// Sample ids count from 1. Failure values: 0 for sizes and offsets,
// MP4_INVALID_TIMESTAMP / MP4_INVALID_DURATION for times, -1 for sync.
uint32_t MP4GetSampleSize(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId);
MP4Timestamp MP4GetSampleTime(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId);
MP4Duration MP4GetSampleDuration(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId);
MP4Duration MP4GetSampleRenderingOffset(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId);
int8_t MP4GetSampleSync(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId);

// Byte offset of the sample's first byte in the file; 0 while the sample
// waits in the chunk buffer, and on failure.
uint64_t MP4GetSampleFileOffset(MP4FileHandle hFile, MP4TrackId trackId, MP4SampleId sampleId);

// The sample whose decoding time span holds `when` (with wantSyncSample, the
// last sync sample at or before it). Failure: MP4_INVALID_SAMPLE_ID.
MP4SampleId MP4GetSampleIdFromTime(MP4FileHandle hFile, MP4TrackId trackId, MP4Timestamp when,
                                   bool wantSyncSample = false);
