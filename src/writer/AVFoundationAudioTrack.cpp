/*
 * Takes PCM blocks, places them on the track's timeline and passes them to the movie as AAC or
 * 16-bit PCM. The create overloads all end in the one that checks the settings before building a
 * track. Both write calls go through appendPcm to append, where inLayout converts a block if
 * needed and encodeAac or writePcm sends it on. m_currentSamplePosition follows the time covered,
 * while m_firstPosition fixes where the first packet lands and later ones run on from there. AAC
 * packets come back through the handler that makeEncoder installs.
 */
#include "AVFoundationAudioTrack.h"

#include "AacEncoder.h"
#include "AssetWriter.h"
#include "AssetWriterInput.h"
#include "MediaAudioDescription.h"
#include "SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// makeEncoder multiplies this by the channel count, so stereo is asked for at 128000.
constexpr uint32_t kBitRatePerChannel = 64000;

// Rates count in whole frames a second.
int32_t wholeRate(const AudioStreamBasicDescription& description)
{
    // The range is tested before the cast because converting a double that int32_t can't hold is
    // undefined; NaN fails the test too. 44100.7 counts as 44100, and 0 marks a rate the write
    // calls refuse.
    return description.mSampleRate >= 1 && description.mSampleRate < 2147483648.0 ? int32_t(description.mSampleRate)
                                                                                 : 0;
}

// Decides whether a block can be used unconverted. Rates are compared in whole frames, and the
// packet fields are left out, so descriptions differing only there count as the same.
bool sameLayout(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b)
{
    return wholeRate(a) == wholeRate(b) && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags
        && a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame
        && a.mBitsPerChannel == b.mBitsPerChannel;
}

// Accepts interleaved 32-bit float and 16- or 32-bit integers without padding: 16-bit stereo must
// have exactly 2 * 16 / 8 = 4 bytes a frame.
bool isConvertiblePcm(const AudioStreamBasicDescription& description)
{
    const bool isFloat = description.mFormatFlags & AudioStreamBasicDescription::kFlagIsFloat;
    return description.mFormatID == AudioStreamBasicDescription::kFormatLinearPCM
        && !(description.mFormatFlags & AudioStreamBasicDescription::kFlagIsNonInterleaved)
        && (isFloat ? description.mBitsPerChannel == 32
                    : description.mBitsPerChannel == 16 || description.mBitsPerChannel == 32)
        && description.mBytesPerFrame == description.mChannelsPerFrame * description.mBitsPerChannel / 8;
}

// PCM is taken only in a QuickTime container. The limits also protect later arithmetic: a track
// that passes has a time scale of at least 8000 and at least one channel, so the divisions in
// writePcm and the time stamps never meet a zero.
bool canApply(const AssetWriter& writer, const AudioOutputSettings& settings)
{
    const int rate = int(settings.sampleRate);
    if (settings.formatID == AudioStreamBasicDescription::kFormatMPEG4AAC)
        return rate >= 8000 && rate <= 96000 && (settings.numberOfChannels == 1 || settings.numberOfChannels == 2);
    if (settings.formatID == AudioStreamBasicDescription::kFormatLinearPCM)
        return writer.container() == media::MovieContainer::QuickTime && rate >= 8000 && rate <= 192000
            && settings.numberOfChannels >= 1 && settings.numberOfChannels <= 8;
    return false;
}

AudioStreamBasicDescription interleavedPcm(double sampleRate, uint32_t channels, bool isFloat)
{
    AudioStreamBasicDescription description;
    description.mSampleRate = sampleRate;
    description.mFormatID = AudioStreamBasicDescription::kFormatLinearPCM;
    description.mFormatFlags = isFloat ? AudioStreamBasicDescription::kFlagIsFloat
                                       : AudioStreamBasicDescription::kFlagIsSignedInteger;
    description.mBitsPerChannel = isFloat ? 32 : 16;
    description.mChannelsPerFrame = channels;
    description.mBytesPerFrame = description.mBytesPerPacket = description.mBitsPerChannel / 8 * channels;
    description.mFramesPerPacket = 1;
    return description;
}

std::string describe(const AudioOutputSettings& settings)
{
    // snprintf cuts the text off at the buffer's size rather than overrunning it.
    char text[160];
    std::snprintf(text, sizeof text, "{format = %08x, rate = %g, channels = %u, bit rate per channel = %u}",
                  settings.formatID, settings.sampleRate, settings.numberOfChannels,
                  settings.encoderBitRatePerChannel);
    return text;
}

} // namespace

AudioOutputSettings AudioOutputSettings::compressed(uint32_t formatID, const AudioStreamBasicDescription& description)
{
    AudioOutputSettings settings;
    settings.formatID = formatID;
    settings.sampleRate = double(int(description.mSampleRate));
    settings.numberOfChannels = description.mChannelsPerFrame;
    settings.encoderBitRatePerChannel = kBitRatePerChannel;
    return settings;
}

AudioOutputSettings AudioOutputSettings::linearPCM(float sampleRate, uint32_t channels)
{
    AudioOutputSettings settings;
    settings.formatID = AudioStreamBasicDescription::kFormatLinearPCM;
    settings.sampleRate = sampleRate;
    settings.numberOfChannels = channels;
    settings.linearPCMBitDepth = 16;
    const uint32_t tag = channels == 1 ? kLayoutTagMono : kLayoutTagStereo;
    settings.channelLayout.assign(12, 0);
    std::memcpy(settings.channelLayout.data(), &tag, sizeof tag);
    return settings;
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationAudioTrack::create(std::shared_ptr<AssetWriter> writer,
                                                                       uint32_t formatID)
{
    // Rate and channel count are enough, as the overloads this leads to read no other field of the
    // description.
    AudioStreamBasicDescription description;
    description.mSampleRate = 44100.0;
    description.mChannelsPerFrame = 2;
    return create(std::move(writer), formatID, description);
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationAudioTrack::create(
    std::shared_ptr<AssetWriter> writer, uint32_t formatID, const AudioStreamBasicDescription& description)
{
    // The formatID argument picks the output format; the description's own mFormatID is ignored.
    if (formatID == AudioStreamBasicDescription::kFormatLinearPCM)
        return createLPCM(std::move(writer), float(int(description.mSampleRate)), description.mChannelsPerFrame);
    return create(std::move(writer), AudioOutputSettings::compressed(formatID, description));
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationAudioTrack::createLPCM(std::shared_ptr<AssetWriter> writer,
                                                                           float sampleRate, uint32_t channels)
{
    return create(std::move(writer), AudioOutputSettings::linearPCM(sampleRate, channels));
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationAudioTrack::create(std::shared_ptr<AssetWriter> writer,
                                                                       const AudioOutputSettings& settings)
{
    if (!writer)
        return nullptr;
    if (!canApply(*writer, settings)) {
        std::fprintf(stderr, "assetWriter can't handle audio outputSettings = %s\n", describe(settings).c_str());
        return nullptr;
    }
    // The constructor adds a stream and may create an encoder, so a failure there surfaces as an
    // exception; callers get it as null, like refused settings. It is private, which rules out
    // make_unique.
    try {
        return std::unique_ptr<AVFoundationAudioTrack>(new AVFoundationAudioTrack(std::move(writer), settings));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "AVFoundationAudioTrack: %s\n", error.what());
        return nullptr;
    }
}

// The encoder is made before the stream because addAacStream needs its channel count and
// audioSpecificConfig. It starts out expecting interleaved float, and append may replace it when
// the first block arrives. The drain callback looks up m_encoder when it is called, so it flushes
// the replacement and not the first one.
AVFoundationAudioTrack::AVFoundationAudioTrack(std::shared_ptr<AssetWriter> writer,
                                               const AudioOutputSettings& settings)
    : m_settings(settings)
    , m_currentTime { 0, int32_t(settings.sampleRate) }
    , m_assetWriter(std::move(writer))
{
    media::MovieMuxer& muxer = m_assetWriter->muxer();
    int stream;
    if (settings.formatID == AudioStreamBasicDescription::kFormatLinearPCM) {
        stream = muxer.addPcmStream(timeScale(), int(settings.numberOfChannels));
    } else {
        makeEncoder(interleavedPcm(timeScale(), settings.numberOfChannels, true));
        stream = muxer.addAacStream(timeScale(), m_encoder->channels(), m_encoder->audioSpecificConfig());
    }
    m_writerInput = m_assetWriter->addInput(stream);
    m_writerInput->setExpectsMediaDataInRealTime(true);
    if (m_encoder)
        m_writerInput->setDrain([this] { m_encoder->flush(); });
}

AVFoundationAudioTrack::~AVFoundationAudioTrack()
{
    // Called here because the base class's destructor runs only after m_encoder is destroyed, and
    // the drain callback uses m_encoder.
    endInput();
}

bool AVFoundationAudioTrack::writeAudioData(const void* bytes, int length,
                                            const AudioStreamBasicDescription& description)
{
    if (!bytes || length <= 0 || description.mBytesPerFrame == 0 || wholeRate(description) == 0)
        return false;
    // The block belongs at the position before the advance, so that is saved first. Advancing
    // ahead of the wait is what lets time pass for a dropped block: 480 frames at 48000 move a
    // 44100 track on by 441 either way.
    const int64_t position = m_currentSamplePosition;
    advanceTo(position + framesAtTrackRate(uint32_t(length), description));
    if (!waitUntilReady())
        return false;
    return appendPcm({ static_cast<const uint8_t*>(bytes), uint32_t(length) }, description, position);
}

bool AVFoundationAudioTrack::writeRetainedAudioSample(MediaSampleBuffer&& sample)
{
    // Moving the sample into a local releases its data on every return, refused or not.
    const MediaSampleBuffer taken = std::move(sample);
    const AudioStreamBasicDescription& description = taken.audioFormat;
    if (taken.data.empty() || description.mFormatID == 0 || description.mBytesPerFrame == 0
        || wholeRate(description) == 0)
        return false;
    if (!waitUntilReady())
        return false;
    const int64_t position = m_currentSamplePosition;
    if (!appendPcm({ taken.data.data(), uint32_t(taken.data.size()) }, description, position))
        return false;
    // Computed only after success, since framesAtTrackRate also updates m_positionFraction, which
    // a failed sample must leave alone.
    advanceTo(position + framesAtTrackRate(uint32_t(taken.data.size()), description));
    return true;
}

// Blocks at another rate advance the position by their length at the
// track's rate; the fractions left over add up, so that no frame is lost
// over a long recording.
int64_t AVFoundationAudioTrack::framesAtTrackRate(uint32_t length, const AudioStreamBasicDescription& description)
{
    // Bytes short of a whole frame are not counted. Callers have already ruled out a zero frame
    // size and a zero rate.
    const int64_t frames = length / description.mBytesPerFrame;
    if (wholeRate(description) == timeScale())
        return frames;
    // For 1000 frames at 48000 into 44100, exact is 918.75: 918 are counted and 0.75 is kept. The
    // next such block gives 919.5 and counts 919.
    const double exact = double(frames) * timeScale() / wholeRate(description) + m_positionFraction;
    const double whole = std::floor(exact);
    m_positionFraction = exact - whole;
    return int64_t(whole);
}

void AVFoundationAudioTrack::advanceTo(int64_t position)
{
    m_currentSamplePosition = position;
    m_currentTime = MediaTime { position, timeScale() };
}

bool AVFoundationAudioTrack::appendPcm(Block block, const AudioStreamBasicDescription& description,
                                       int64_t position)
{
    // Recorded before the append because the packet handler may run during it and adds this to
    // each packet's time. If one second was dropped earlier at 44100, the first packet's offset is
    // 44100.
    if (m_firstPosition < 0)
        m_firstPosition = position;
    const bool convertible = isConvertiblePcm(description);
    const bool appended = convertible && append(block, description);
    if (!appended)
        std::fprintf(stderr, "m_assetWriter.error = %s\n",
                     convertible ? m_assetWriter->error().c_str() : "audio is not PCM the track can convert");
    return appended;
}

bool AVFoundationAudioTrack::append(Block block, const AudioStreamBasicDescription& description)
{
    // Conversion and encoding report trouble by throwing; here that becomes a failed writer and a
    // false result, so no exception from them leaves the write calls.
    try {
        if (!m_encoder)
            return writePcm(inLayout(block, description, interleavedPcm(timeScale(), m_settings.numberOfChannels, false)));
        // The encoder takes the layout of a first block in the track's rate
        // and channels as it is; anything else is converted to its layout.
        if (!m_encoderUsed && isTrackFormat(description) && !sameLayout(description, m_encoderInput))
            makeEncoder(description);
        // From here on the encoder stays, as replacing it would discard the audio it holds; blocks
        // in another layout are converted to m_encoderInput instead.
        m_encoderUsed = true;
        return encodeAac(inLayout(block, description, m_encoderInput));
    } catch (const std::exception& error) {
        m_assetWriter->fail(error.what());
        return false;
    }
}

bool AVFoundationAudioTrack::isTrackFormat(const AudioStreamBasicDescription& description) const
{
    // The sample type is deliberately not compared: a first 16-bit block at the track's rate and
    // channels gets an encoder of its own layout and no conversion.
    return wholeRate(description) == timeScale() && description.mChannelsPerFrame == m_settings.numberOfChannels;
}

// The block itself when it has the layout already, otherwise its conversion,
// valid until the next block.
AVFoundationAudioTrack::Block AVFoundationAudioTrack::inLayout(Block block,
                                                               const AudioStreamBasicDescription& description,
                                                               const AudioStreamBasicDescription& layout)
{
    if (sameLayout(description, layout))
        return block;
    // The converter is kept while both layouts stay the same, and a change on either side builds a
    // new one.
    if (!m_converter || !sameLayout(description, m_converterInput) || !sameLayout(layout, m_converterOutput)) {
        // The converter is given the truncated rate, the same one framesAtTrackRate counts with,
        // so converted length and timeline agree.
        AudioStreamBasicDescription input = description;
        input.mSampleRate = wholeRate(description);
        m_converter = std::make_unique<media::SampleRateConverter>();
        if (!m_converter->init(mediaAudioDescription(input), mediaAudioDescription(layout)))
            throw std::runtime_error("audio of this layout cannot be converted");
        m_converterInput = description;
        m_converterOutput = layout;
    }
    const void* converted = nullptr;
    uint32_t convertedLength = 0;
    m_converter->convertData(block.bytes, block.length, &converted, &convertedLength);
    return { static_cast<const uint8_t*>(converted), convertedLength };
}

void AVFoundationAudioTrack::makeEncoder(const AudioStreamBasicDescription& input)
{
    // Widened to 64 bits before multiplying, so the product can't overflow.
    const int64_t bitRate = int64_t(m_settings.encoderBitRatePerChannel) * m_settings.numberOfChannels;
    m_encoder = std::make_unique<media::AacEncoder>(mediaAudioDescription(input), bitRate);
    m_encoderInput = input;
    m_encoder->setPacketHandler([this](const media::AacEncoder::Packet& packet) {
        // Encoder times are shifted to the first block's position: pts 1024 with a first position
        // of 44100 becomes 45124. The max covers -1, the value while no block has been appended.
        const int64_t pts = packet.pts + std::max<int64_t>(m_firstPosition, 0);
        const media::MoviePacket moviePacket { { packet.data, packet.size }, pts, pts, packet.duration,
                                               { 1, timeScale() }, true };
        // append stands on the left so that it still runs for packets after a failed one, while
        // the flag, once false, stays false.
        m_lastAppendSucceeded = m_writerInput->append(moviePacket) && m_lastAppendSucceeded;
    });
}

// The handler has no return value to pass a failure through, so the flag is reset here, cleared by
// the handler during encode and read afterwards. An empty block, such as a conversion that gave
// nothing yet, counts as success.
bool AVFoundationAudioTrack::encodeAac(Block block)
{
    m_lastAppendSucceeded = true;
    if (block.length > 0)
        m_encoder->encode(block.bytes, block.length);
    return m_lastAppendSucceeded;
}

bool AVFoundationAudioTrack::writePcm(Block block)
{
    // The block is already 16-bit interleaved, hence 2 bytes a sample. Stereo input of 4098 bytes
    // gives 1024 frames, and the 2 odd bytes are left out of the packet.
    const int64_t frames = block.length / (2 * m_settings.numberOfChannels);
    if (frames == 0)
        return true;
    // Time follows from the frames really appended, not from the running position, so packets join
    // up without gaps. The count grows only after a successful append, leaving a failed block's
    // time to the next one.
    const int64_t pts = m_firstPosition + m_framesAppended;
    const media::MoviePacket packet { { block.bytes, size_t(frames) * 2 * m_settings.numberOfChannels }, pts, pts,
                                      frames, { 1, timeScale() }, true };
    if (!m_writerInput->append(packet))
        return false;
    m_framesAppended += frames;
    return true;
}
