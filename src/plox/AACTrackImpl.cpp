/*
 * Turns PCM into AAC samples of an MP4 track. writeData hands PCM to the encoder, which returns
 * finished frames through receivedAACSample, and those go to addCompressedSample. init must come
 * first, since it creates the track that the samples are added to, and finalize ends the encoder's
 * work.
 */
#include "AACTrackImpl.h"

#include "AACEncoder.h"
#include "BackupRecords.h"
#include "BackupWriter.h"
#include "IWriteLockProvider.h"
#include "MP4v2WriteLock.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace PLOX {

namespace {

constexpr std::uint8_t kNoAudioCapabilityRequired = 0xFF;

// Sampling-frequency indexes of MPEG-4 audio, in index order.
constexpr std::uint32_t kSamplingFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                   22050, 16000, 12000, 11025, 8000,  7350};

// The index is the rate's position in the table, so 48000 gives 3 and 44100 gives 4; a rate not
// listed throws.
std::uint8_t samplingFrequencyIndex(std::uint32_t sampleRate)
{
    const auto found = std::find(std::begin(kSamplingFrequencies), std::end(kSamplingFrequencies), sampleRate);
    if (found == std::end(kSamplingFrequencies))
        throw std::runtime_error("Invalid sample rate");
    return static_cast<std::uint8_t>(found - std::begin(kSamplingFrequencies));
}

// Needs two readable bytes. The low bit of the second tells whether a CRC is absent: 0xF1 gives 7
// bytes, 0xF0 gives 9.
std::uint32_t adtsHeaderLength(const std::uint8_t* bytes)
{
    const bool protectionAbsent = bytes[1] & 1;
    return protectionAbsent ? 7 : 9;
}

} // namespace

AACTrackImpl::AACTrackImpl(IWriteLockProvider& writeLockProvider, TrackTagType tag,
                           std::shared_ptr<BackupWriter> backupWriter, const AudioFormat& format,
                           std::shared_ptr<AACEncoder> encoder)
    : MP4V2TrackImpl(writeLockProvider, tag, std::move(backupWriter))
    , m_format(format)
    , m_encoder(std::move(encoder))
{
    m_encoder->setOutputHandler(this);
}

AACTrackImpl::~AACTrackImpl()
{
    // The encoder is shared and may outlive this track, so it must not keep a pointer to it.
    m_encoder->setOutputHandler(nullptr);
}

// Packs five bits of object type, four of frequency index and four of channel configuration,
// leaving the low three zero. LC at 44100 Hz mono is 0x1000 | 0x200 | 0x08 = 0x1208, stored as
// 0x12, 0x08.
std::array<std::uint8_t, 2> AACTrackImpl::audioSpecificConfig(const AACSettings& settings)
{
    const std::uint8_t frequencyIndex = samplingFrequencyIndex(settings.sampleRate);
    const std::uint8_t channelConfiguration = settings.numChannels == 1 ? 1 : 2;
    const auto config = static_cast<std::uint16_t>((settings.objectType & 0x1F) << 11 | frequencyIndex << 7 |
                                                   channelConfiguration << 3);
    return {static_cast<std::uint8_t>(config >> 8), static_cast<std::uint8_t>(config & 0xFF)};
}

void AACTrackImpl::init()
{
    const auto lock = writeLockProvider().getWriteLock();
    MP4FileHandle file = lock->fileHandle();
    MP4SetAudioProfileLevel(file, kNoAudioCapabilityRequired);
    // Describes the encoder's output, whose channel count can differ from that of the PCM in
    // m_format.
    const AACSettings settings = m_encoder->aacSettings();
    // Checked before the track exists, so a bad rate leaves nothing half made.
    const auto config = audioSpecificConfig(settings);
    // With the sample rate as time scale, a duration of 1024 ticks is exactly one AAC frame.
    const MP4TrackId trackId = MP4AddAudioTrack(file, settings.sampleRate, kFramesPerSample, MP4_MPEG4_AUDIO_TYPE);
    if (trackId == MP4_INVALID_TRACK_ID)
        throw std::runtime_error("unable to create audio track");
    setTrackId(trackId);
    MP4SetTrackIntegerProperty(file, trackId, "mdia.minf.stbl.stsd.*[0].channels", settings.numChannels);
    if (!MP4SetTrackESConfiguration(file, trackId, config.data(), config.size()))
        throw std::runtime_error("MP4SetTrackESConfiguration failed");
    writeTrackTagAsTrackName(*lock);
    if (backupWriter()) {
        const auto record = BackupRecords::audioTrackRecord(trackId, trackTag(), m_format, settings);
        backupWriter()->addTrack(trackId, record.data(), record.size());
    }
}

void AACTrackImpl::finalize()
{
    m_encoder->finalize();
}

void AACTrackImpl::writeData(const std::uint8_t* bytes, int length)
{
    // A negative length must not reach the cast, where -1 would become 4294967295.
    if (length > 0)
        m_encoder->encodeData(bytes, static_cast<std::uint32_t>(length));
}

void AACTrackImpl::receivedAACSample(const std::uint8_t* bytes, std::uint32_t length)
{
    if (m_encoder->emitsADTSHeader()) {
        // A frame too short to hold the flag byte counts as all header, so the check below rejects
        // it, as it does a header without payload.
        const std::uint32_t headerLength = length < 2 ? length : adtsHeaderLength(bytes);
        if (headerLength >= length)
            throw std::runtime_error("Invalid AAC data, expecting data with an ADTS header");
        bytes += headerLength;
        length -= headerLength;
    }
    // MP4_INVALID_DURATION selects the fixed sample duration given to MP4AddAudioTrack.
    addCompressedSample(bytes, length, MP4_INVALID_DURATION, 0, true);
}

} // namespace PLOX
