/*
 * Passes compressed H.264 samples to a movie's input without encoding them. Both public write
 * calls end in append, which first offers the sample's parameter sets to the muxer and then hands
 * one packet to the input. writeSampleData uses the time it is given, while appendSample rebases
 * it and waits for the input to be ready. Refused arguments and failed appends come back as false.
 */
#include "AVFoundationPassthroughVideoTrack.h"

#include "AssetWriter.h"
#include "AssetWriterInput.h"
#include "AvccConverter.h"

#include <cstdio>
#include <span>

namespace {

std::span<const uint8_t> findNalUnit(std::span<const uint8_t> sample, uint8_t type)
{
    size_t offset = 0;
    // Each length is checked against what is left before it is added, so offset never passes the
    // size and the unsigned subtraction cannot wrap. For a five-byte unit behind 00 00 00 05,
    // offset goes 0, 4, 9.
    while (sample.size() - offset >= 4) {
        const uint32_t length = uint32_t(sample[offset]) << 24 | uint32_t(sample[offset + 1]) << 16
            | uint32_t(sample[offset + 2]) << 8 | sample[offset + 3];
        offset += 4;
        if (length > sample.size() - offset)
            break;
        const auto nal = sample.subspan(offset, length);
        if (media::AvccConverter::nalType(nal) == type)
            return nal;
        offset += length;
    }
    return {};
}

} // namespace

std::unique_ptr<AVFoundationPassthroughVideoTrack> AVFoundationPassthroughVideoTrack::create(
    std::shared_ptr<AssetWriter> writer, double width, double height)
{
    if (!writer)
        return nullptr;
    try {
        return std::unique_ptr<AVFoundationPassthroughVideoTrack>(
            new AVFoundationPassthroughVideoTrack(std::move(writer), int(width), int(height)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "AVFoundationPassthroughVideoTrack: %s\n", error.what());
        return nullptr;
    }
}

AVFoundationPassthroughVideoTrack::AVFoundationPassthroughVideoTrack(std::shared_ptr<AssetWriter> writer,
                                                                     int width, int height)
    : m_width(width)
    , m_height(height)
    , m_assetWriter(std::move(writer))
{
    // The input is made for a stream number, so the stream has to be added first. Its parameter
    // sets follow later, through takeParameterSets.
    const int stream = m_assetWriter->muxer().addH264Stream(width, height);
    m_writerInput = m_assetWriter->addInput(stream);
    m_writerInput->setExpectsMediaDataInRealTime(true);
}

AVFoundationPassthroughVideoTrack::~AVFoundationPassthroughVideoTrack()
{
    endInput();
}

void AVFoundationPassthroughVideoTrack::takeParameterSets(std::span<const uint8_t> sample,
                                                          std::span<const uint8_t> sps,
                                                          std::span<const uint8_t> pps)
{
    // Once the stream is configured, sets in later samples are not looked at.
    if (m_assetWriter->muxer().isConfigured(m_writerInput->stream()))
        return;
    // Both sets come from the same source: if either is missing, the sample itself is searched for
    // the two.
    if (sps.empty() || pps.empty()) {
        sps = findNalUnit(sample, media::AvccConverter::kNalTypeSPS);
        pps = findNalUnit(sample, media::AvccConverter::kNalTypePPS);
    }
    // An SPS starts with a header byte, then profile, constraint and level bytes, hence the
    // minimum of four. Without a usable pair nothing is set, and the next sample is tried.
    if (sps.size() >= 4 && !pps.empty())
        m_assetWriter->muxer().setH264ParameterSets(m_writerInput->stream(), sps, pps);
}

bool AVFoundationPassthroughVideoTrack::append(std::span<const uint8_t> bytes, MediaTime presentationTime,
                                               MediaTime duration, bool isSync, const ParameterSets& parameterSets)
{
    const int32_t scale = presentationTime.timescale;
    const int64_t pts = presentationTime.value;
    // Decode time equals presentation time, so this path suits streams without reordered frames.
    // The duration is brought to the same scale: 1/30 s at scale 30000 becomes 1000.
    const media::MoviePacket packet { bytes, pts, pts, duration.valueAtScale(scale), { 1, scale }, isSync };
    try {
        takeParameterSets(bytes, parameterSets.sps, parameterSets.pps);
    } catch (const std::exception& error) {
        m_assetWriter->fail(error.what());
        return false;
    }
    return m_writerInput->append(packet);
}

bool AVFoundationPassthroughVideoTrack::writeSampleData(const void* bytes, int size, bool isKeyFrame,
                                                        uint32_t codecType, MediaTime presentationTime)
{
    if (codecType != kCodecH264 || !bytes || size <= 0 || !presentationTime.isValid())
        return false;
    const bool appended = append({ static_cast<const uint8_t*>(bytes), size_t(size) }, presentationTime,
                                 MediaTime { 1, 30 }, isKeyFrame, {});
    // Moves on even when the append failed; only arguments refused above leave it unchanged.
    m_currentTime = presentationTime;
    return appended;
}

bool AVFoundationPassthroughVideoTrack::appendSample(const MediaSampleBuffer& sample, double pauseTime)
{
    if (m_firstSampleTime.value == 0)
        m_firstSampleTime = sample.presentationTime;
    MediaTime time = sample.presentationTime - m_firstSampleTime;
    // Seconds become ticks of the sample's own scale: at 600, a pause of 2.5 s takes off 1500.
    if (pauseTime != 0)
        time = time - MediaTime { int64_t(time.timescale * pauseTime), time.timescale };
    if (!time.isValid() || sample.data.empty()) {
        std::fprintf(stderr, "CMSampleBufferCreateCopyWithNewTiming FAILED!!\n");
        return false;
    }
    if (!waitUntilReady())
        return false;
    const bool appended = append(sample.data, time, sample.duration, sample.isSync, { sample.sps, sample.pps });
    m_currentTime = time;
    return appended;
}
