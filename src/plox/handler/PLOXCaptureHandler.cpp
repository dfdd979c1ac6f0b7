/*
 * Turns capture events into the tracks of one PLOX movie and two cursor files. An event is matched
 * by pointer to a registered input, passes through that input's pauser and comes back to a
 * processEvent overload, which checks it and writes it to a track. Audio may instead go through
 * the mixer, whose output returns in audioInputOutputtedData. Video tracks are made when an input
 * is added, audio tracks on the first sound, once its format is known. m_mutex guards the inputs,
 * pausers and tracks and is let go before a pauser or track is given data.
 */
#include "PLOXCaptureHandler.h"

#include <cmath>

#include "AACEncoder.h"
#include "AACTrack.h"
#include "AVFCameraInput.h"
#include "CreatorAttributes.h"
#include "CursorWriter.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "RawQVX2Track.h"
#include "ULVOSystemAudioInput.h"
#include "VideoEventIssuer.h"
#include "Writer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using namespace QVXCapture;

constexpr const char* kCreatorName = "Vorlesk";
// In seconds, and the same for the three video pausers: one frame at 30 fps, whatever the screen's
// own rate.
constexpr double kVideoTolerance = 1.0 / 30;
constexpr std::uint32_t kPixelFormat2vuy = PLOX::fourCharCode("2vuy");

// The encoder's names for the layouts a camera delivers.
std::uint32_t encoderPixelFormat(std::uint32_t captureFormat)
{
    // 2vuy and YVYU name the same 4:2:2 layout here. A code without a case is passed on as it is,
    // so the encoder has to know it by the same number.
    switch (captureFormat) {
    case kQVXPixelFormatARGB:
        return PLOX::kPixelFormatARGB;
    case kPixelFormat2vuy:
        return PLOX::kPixelFormatYVYU;
    default:
        return captureFormat;
    }
}

// The rate is cut to a whole number, because the PLOX format holds integers.
PLOX::AudioFormat audioFormatOf(const media::AudioStreamDescription& description)
{
    return PLOX::AudioFormat(static_cast<std::int32_t>(description.sampleRate),
                             static_cast<std::int32_t>(description.channelsPerFrame),
                             static_cast<std::int32_t>(description.bitsPerChannel), description.isFloat(),
                             description.isInterleaved());
}

// Rate and channels are copied from the given format, so the encoder is not asked to resample; a
// microphone's rate is changed earlier, by the sample rate converter.
PLOX::AACSettings aacSettingsFor(const PLOX::AudioFormat& format)
{
    PLOX::AACSettings settings;
    settings.objectType = PLOX::AACSettings::kObjectTypeLC;
    settings.bitsPerSample = static_cast<std::uint8_t>(format.bitDepth());
    settings.numChannels = static_cast<std::uint8_t>(format.numChannels());
    settings.sampleRate = static_cast<std::uint32_t>(format.sampleRate());
    return settings;
}

std::string joinPath(const std::string& folder, const char* name)
{
    return (std::filesystem::path(folder) / name).string();
}

} // namespace

// The movie is created at once, so a path that cannot be written fails here with an exception,
// before capture starts.
PLOXCaptureHandler::PLOXCaptureHandler(const std::string& path, const std::string& metaDataFolder,
                                       const std::string& version, bool recordScreenAsQVX2, bool useAudioMixer)
    : m_path(path)
    , m_recordScreenAsQVX2(recordScreenAsQVX2)
    , m_useAudioMixer(useAudioMixer)
    , m_silence(kSilenceBufferBytes, 0)
{
    m_writer = PLOX::Writer::create(path, PLOX::CreatorAttributes(kCreatorName, version));
    // The image stream comes first and the opacity stream second: the cursor writer takes them by
    // position, and filenames() returns them in this order.
    m_cursorStreamPaths = {joinPath(metaDataFolder, "cursorImageData.dat"),
                           joinPath(metaDataFolder, "cursorOpacityData.dat")};
    m_cursorWriter = PLOX::CursorWriter::create(m_cursorStreamPaths[0], m_cursorStreamPaths[1]);
    if (m_useAudioMixer)
        m_mixer = std::make_unique<AudioInputMixer>(*this);
}

// Creates one level only: the parent has to exist, and a folder that is already there is an error
// too. Mode 0700 keeps the folder to its owner.
std::string PLOXCaptureHandler::makeMetaDataSubfolder(const std::string& folder, const std::string& name)
{
    const std::string path = joinPath(folder, name.c_str());
    if (::mkdir(path.c_str(), 0700) != 0)
        throw std::runtime_error("unable to create the metadata folder " + path + ": " + std::strerror(errno));
    return path;
}

PLOXCaptureHandler::~PLOXCaptureHandler()
{
    // What the mixer still holds cannot reach a file that is closed or about to go.
    m_closed = true;
    // Destroyed here rather than with the other members, so a last call back from the mixer finds
    // the handler whole and returns at the m_closed test.
    m_mixer.reset();
}

// Pausers are never removed before the handler goes, so the pointers stay valid
// once the lock is let go.
template <typename Action>
void PLOXCaptureHandler::forEachPauser(Action action)
{
    // The lock is dropped before the actions because an event that a pauser releases ends in
    // processEvent, where ownTrackOf takes m_mutex again. The pausers differ in type, so the
    // action must be a generic callable. Inputs without a pauser are passed over.
    std::unique_lock lock(m_mutex);
    auto* compressedScreen = m_compressedScreenPauser.get();
    auto* screen = m_screenPauser.get();
    auto* camera = m_cameraPauser.get();
    auto* microphone = m_microphonePauser.get();
    auto* systemAudio = m_systemAudioPauser.get();
    lock.unlock();
    if (compressedScreen)
        action(*compressedScreen);
    if (screen)
        action(*screen);
    if (camera)
        action(*camera);
    if (microphone)
        action(*microphone);
    if (systemAudio)
        action(*systemAudio);
}

void PLOXCaptureHandler::addInput(VideoEventIssuer* issuer)
{
    // The camera is told by its class; any other issuer is taken for the screen.
    if (dynamic_cast<AVFCameraInput*>(issuer) != nullptr)
        addCameraInput(issuer);
    else
        addScreenInput(issuer);
}

void PLOXCaptureHandler::addCameraInput(VideoEventIssuer* issuer)
{
    const tagQVXRect& rect = issuer->captureRect();
    auto track = m_writer->createH264Track(static_cast<std::uint32_t>(rect.width),
                                           static_cast<std::uint32_t>(rect.height), kCameraFramesPerSecond,
                                           PLOX::TrackTagCamera, -1, false);
    // The track is made before the lock is taken; input, track and pauser are then set together.
    // An event on another thread therefore finds either no camera, and is dropped, or a complete
    // one.
    std::lock_guard lock(m_mutex);
    m_cameraInput = issuer;
    m_cameraTrack = track;
    m_tracks.push_back(track);
    m_cameraPauser = std::make_unique<Pauser<VideoEventInfo>>(*this, kVideoTolerance);
}

void PLOXCaptureHandler::addScreenInput(VideoEventIssuer* issuer)
{
    // Cursor times are counted in frame periods from this screen's first frame, so the count
    // restarts with it.
    m_screenFramePeriodsWritten = 0;
    m_screenIsFlipped = issuer->isFlipped();
    if (m_recordScreenAsQVX2) {
        addQVX2ScreenInput(issuer);
        return;
    }
    const tagQVXRect& rect = issuer->captureRect();
    auto width = static_cast<std::uint32_t>(rect.width);
    auto height = static_cast<std::uint32_t>(rect.height);
    // Reduces width and height in place for a large screen, so it has to come before the track is
    // created with them.
    prepareScreenScaling(width, height);
    auto track = m_writer->createH264Track(width, height, issuer->frameRate(), PLOX::TrackTagScreen, -1, false);
    std::lock_guard lock(m_mutex);
    m_screenInput = issuer;
    m_screenTrack = track;
    m_tracks.push_back(track);
    m_screenPauser = std::make_unique<Pauser<ScreenVideoEventInfo>>(*this, kVideoTolerance);
}

// The engine compressed the frames at the rectangle's size; one frame period is one unit of
// the track's time.
void PLOXCaptureHandler::addQVX2ScreenInput(VideoEventIssuer* issuer)
{
    const tagQVXRect& rect = issuer->captureRect();
    // The rate is cut to a whole number, and writeCursor cuts it the same way. At 29.97 both use
    // 29, so the cursor of a frame that starts after 58 periods is written at 2.0 s.
    auto track = m_writer->createRawQVX2Track(rect.width, rect.height, static_cast<std::uint32_t>(issuer->frameRate()),
                                              PLOX::TrackTagScreen);
    std::lock_guard lock(m_mutex);
    m_screenInput = issuer;
    m_qvx2ScreenTrack = track;
    m_tracks.push_back(track);
    m_compressedScreenPauser = std::make_unique<Pauser<CompressedCaptureBuffer>>(*this, kVideoTolerance);
}

// H.264 takes no side over 4096 here: larger screens are scaled down whole.
void PLOXCaptureHandler::prepareScreenScaling(std::uint32_t& width, std::uint32_t& height)
{
    if (width <= kMaxScreenSide && height <= kMaxScreenSide)
        return;
    // The longer side sets the factor for both, which keeps the shape: 5120 by 2880 gives 0.8 and
    // a picture of 4096 by 2304. Fractions of a pixel are cut off.
    m_scaleFactor = static_cast<float>(kMaxScreenSide) / static_cast<float>(std::max(width, height));
    width = static_cast<std::uint32_t>(static_cast<float>(width) * m_scaleFactor);
    height = static_cast<std::uint32_t>(static_cast<float>(height) * m_scaleFactor);
    // The presence of this image is what tells processEvent to scale. It is allocated once and
    // overwritten by each frame.
    m_scaledImage = std::make_unique<QVXImage>();
    m_scaledImage->create(width, height, kQVXPixelFormatBGRA, 4, nullptr);
}

void PLOXCaptureHandler::addInput(AudioInput* input)
{
    // No track is made here, since the format comes with the first event. There is one place for
    // system audio and one for everything else, so a second input of a kind replaces the first.
    if (m_mixer)
        m_mixer->addInput(input);
    std::lock_guard lock(m_mutex);
    if (dynamic_cast<ULVOSystemAudioInput*>(input) != nullptr)
        m_systemAudioInput = input;
    else
        m_microphoneInput = input;
}

void PLOXCaptureHandler::videoEvent(VideoEventIssuer* issuer, const CaptureBuffer& buffer)
{
    std::unique_lock lock(m_mutex);
    // Raw frames belong to the H.264 screen track. A screen recorded as QVX2 has no
    // m_screenPauser, so its raw frames are dropped, as are those of an issuer that is not
    // registered.
    auto* pauser = issuer == m_screenInput ? m_screenPauser.get() : nullptr;
    lock.unlock();
    if (pauser)
        pauser->event(ScreenVideoEventInfo{issuer, buffer, issuer->frameRate()});
}

void PLOXCaptureHandler::videoEvent(VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer,
                                    int64_t displayTime, int64_t displayDuration, int32_t timeScale)
{
    std::unique_lock lock(m_mutex);
    auto* pauser = issuer == m_cameraInput ? m_cameraPauser.get() : nullptr;
    lock.unlock();
    if (pauser)
        pauser->event(VideoEventInfo{issuer, pixelBuffer, displayTime, displayDuration, timeScale});
}

void PLOXCaptureHandler::videoEvent(VideoEventIssuer* issuer, const CompressedCaptureBuffer& buffer)
{
    std::unique_lock lock(m_mutex);
    // The issuer is used for matching and not passed on: the buffer carries its own frame rate and
    // frame periods.
    auto* pauser = issuer == m_screenInput ? m_compressedScreenPauser.get() : nullptr;
    lock.unlock();
    if (pauser)
        pauser->event(buffer);
}

void PLOXCaptureHandler::audioEvent(AudioInput* input, const uint8_t* bytes, uint32_t count,
                                    const media::AudioStreamDescription& description)
{
    std::unique_lock lock(m_mutex);
    const bool isMicrophone = input == m_microphoneInput;
    const bool isSystemAudio = input == m_systemAudioInput;
    lock.unlock();
    if (isSystemAudio) {
        // The pauser is null for sound without a sample rate, which is then dropped.
        if (auto* pauser = systemAudioPauserFor(description))
            pauser->event(AudioEventInfo(input, bytes, count, description));
        return;
    }
    if (!isMicrophone)
        return;
    // This has to run before the converter is tested, because the first call creates the converter
    // if the microphone's rate differs from the track's. It returns a pauser or throws, so the
    // result needs no null test.
    auto* pauser = microphonePauserFor(description);
    if (!m_sampleRateConverter) {
        pauser->event(AudioEventInfo(input, bytes, count, description));
        return;
    }
    // Null bytes with a count mean silence of that length. The count is in the input's format, and
    // the pauser is given the converted one, so it is worked out anew.
    if (bytes == nullptr) {
        pauser->event(AudioEventInfo(input, nullptr, convertedSilenceLength(count, description),
                                     m_sampleRateConverter->outputASBD()));
        return;
    }
    const void* converted = nullptr;
    uint32_t convertedLength = 0;
    m_sampleRateConverter->convertData(bytes, count, &converted, &convertedLength);
    if (convertedLength != 0)
        pauser->event(AudioEventInfo(input, static_cast<const uint8_t*>(converted), convertedLength,
                                     m_sampleRateConverter->outputASBD()));
}

// Silence has no samples to convert, but must last as long in the track as it
// did at the input's rate.
uint32_t PLOXCaptureHandler::convertedSilenceLength(uint32_t length, const media::AudioStreamDescription& input) const
{
    const media::AudioStreamDescription& output = m_sampleRateConverter->outputASBD();
    // Whole frames are counted and a partial one is dropped. At 44100 Hz with 2-byte frames, 882
    // bytes are 441 frames; for output at 48000 Hz with 4-byte frames they become 480 frames, or
    // 1920 bytes. The test below keeps either divisor from being zero.
    const uint32_t inputFrameBytes = input.bytesPerFrameAllChannels();
    if (inputFrameBytes == 0 || input.sampleRate <= 0)
        return 0;
    const double frames = std::round(double(length / inputFrameBytes) * output.sampleRate / input.sampleRate);
    return static_cast<uint32_t>(frames) * output.bytesPerFrameAllChannels();
}

// Passes on the shared buffer instead of a raw pointer and count; processEvent takes the bytes out
// of it later. System audio is accepted in any form that has a sample rate.
void PLOXCaptureHandler::retainedAudioEvent(AudioInput* input, const std::shared_ptr<AudioSampleBuffer>& sampleBuffer)
{
    if (!sampleBuffer)
        return;
    const media::AudioStreamDescription& description = sampleBuffer->description;
    std::unique_lock lock(m_mutex);
    const bool isMicrophone = input == m_microphoneInput;
    const bool isSystemAudio = input == m_systemAudioInput;
    lock.unlock();
    Pauser<AudioEventInfo>* pauser = nullptr;
    // A retained microphone buffer is not converted: one in another form is dropped.
    if (isMicrophone && description.isFloat() && description.sampleRate == kMicrophoneSampleRate)
        pauser = microphonePauserFor(description);
    else if (isSystemAudio)
        pauser = systemAudioPauserFor(description);
    if (pauser)
        pauser->event(AudioEventInfo(input, sampleBuffer));
}

PLOXCaptureHandler::Pauser<AudioEventInfo>* PLOXCaptureHandler::microphonePauserFor(
    const media::AudioStreamDescription& description)
{
    // Held for the whole method, so two first events at once make one track between them. The
    // first description settles the format; once the pauser exists, later ones are ignored.
    std::lock_guard lock(m_mutex);
    if (m_microphonePauser)
        return m_microphonePauser.get();
    // The track runs at kMicrophoneSampleRate whatever the input's rate; the other properties are
    // kept.
    media::AudioStreamDescription trackDescription = description;
    trackDescription.sampleRate = kMicrophoneSampleRate;
    if (description.sampleRate != kMicrophoneSampleRate) {
        std::printf("*** WARNING:Adding an audio sample rate convertor! ***\n");
        m_sampleRateConverter = std::make_unique<media::SampleRateConverter>();
        if (!m_sampleRateConverter->init(description, kMicrophoneSampleRate))
            throw std::runtime_error("PLOXCaptureHandler: cannot convert the microphone's sample rate");
    }
    // With a mixer the microphone gets a pauser but no track, and ownTrackOf gives null for it.
    if (!m_useAudioMixer) {
        m_microphoneTrack = createAACTrack(trackDescription, PLOX::TrackTagMicrophone);
        keepTrack(m_microphoneTrack);
    }
    m_microphonePauser = std::make_unique<Pauser<AudioEventInfo>>(*this, 1.0 / kMicrophoneSampleRate);
    return m_microphonePauser.get();
}

// None for audio without a rate: it could not be timed.
PLOXCaptureHandler::Pauser<AudioEventInfo>* PLOXCaptureHandler::systemAudioPauserFor(
    const media::AudioStreamDescription& description)
{
    // Unlike the microphone, system audio keeps its own rate, which serves for the track and, as
    // the length of one sample, for the pauser's tolerance.
    std::lock_guard lock(m_mutex);
    if (m_systemAudioPauser)
        return m_systemAudioPauser.get();
    if (description.sampleRate <= 0)
        return nullptr;
    if (!m_useAudioMixer) {
        m_systemAudioTrack = createAACTrack(description, PLOX::TrackTagSystemAudio);
        keepTrack(m_systemAudioTrack);
    }
    m_systemAudioPauser = std::make_unique<Pauser<AudioEventInfo>>(*this, 1.0 / description.sampleRate);
    return m_systemAudioPauser.get();
}

std::shared_ptr<PLOX::AACTrack> PLOXCaptureHandler::createAACTrack(const media::AudioStreamDescription& description,
                                                                   PLOX::TrackTagType tag)
{
    const PLOX::AudioFormat format = audioFormatOf(description);
    return m_writer->createAACTrack(format, tag, PLOX::AACEncoder::create(format, aacSettingsFor(format)));
}

// Under m_mutex.
void PLOXCaptureHandler::keepTrack(std::shared_ptr<PLOX::PLOXTrack> track)
{
    m_tracks.push_back(std::move(track));
}

void PLOXCaptureHandler::audioInputOutputtedData(const uint8_t* bytes, uint32_t count,
                                                 const media::AudioStreamDescription& description)
{
    // Once m_closed is set, the movie is closed or about to go, and what the mixer still delivers
    // is dropped.
    if (m_closed)
        return;
    std::unique_lock lock(m_mutex);
    // The first mixed output brings the format, so the track is made here. The pointer is copied
    // under the lock so that encoding runs outside it and does not hold up the other inputs.
    if (!m_mixDownTrack) {
        m_mixDownTrack = createAACTrack(description, PLOX::TrackTagSystemAudio);
        keepTrack(m_mixDownTrack);
    }
    auto track = m_mixDownTrack;
    lock.unlock();
    track->writeData(bytes, static_cast<int>(count));
}

void PLOXCaptureHandler::startCapture()
{
    // Started before the pausers, so the cursor files are ready when the first frame brings a
    // cursor.
    m_cursorWriter->start();
    forEachPauser([](auto& pauser) { pauser.startCapture(); });
}

void PLOXCaptureHandler::stopCapture()
{
    // The order matters. The pausers stop first, so that what they deliver can still reach the
    // mixer. The flush then writes the rest of the mix while m_closed is false; setting it earlier
    // would lose that sound. The writer closes last, because its close can throw and the cursor
    // files are finished by then.
    forEachPauser([](auto& pauser) { pauser.stopCapture(); });
    if (m_mixer)
        m_mixer->flush();
    m_closed = true;
    m_cursorWriter->stop();
    m_writer->close();
}

double PLOXCaptureHandler::prepareToPauseCapture()
{
    // The largest answer counts; without pausers the result is 0.
    double furthest = 0;
    forEachPauser([&](auto& pauser) { furthest = std::max(furthest, pauser.prepareForPausing()); });
    return furthest;
}

double PLOXCaptureHandler::pausingCapture(double pauseSeconds, bool flag)
{
    // The smallest answer counts. Without pausers DBL_MAX comes back, so callers have to expect
    // it.
    double least = DBL_MAX;
    forEachPauser([&](auto& pauser) { least = std::min(least, pauser.pausingCapture(pauseSeconds, flag)); });
    return least;
}

double PLOXCaptureHandler::pauseCapture(double pauseSeconds)
{
    // The argument is returned as it came; the pausers do not see it.
    forEachPauser([](auto& pauser) { pauser.pauseCapture(); });
    return pauseSeconds;
}

double PLOXCaptureHandler::maxSecondsRecorded()
{
    std::unique_lock lock(m_mutex);
    // Works on a copy of the list, so durations are asked for without m_mutex held. A closed H.264
    // track reports 0, so this has to be called before stopCapture to count the video.
    const auto tracks = m_tracks;
    lock.unlock();
    double longest = 0;
    for (const auto& track : tracks)
        longest = std::max(longest, track->duration());
    return longest;
}

double PLOXCaptureHandler::minSecondsRecorded()
{
    // Asks the pausers, where maxSecondsRecorded asks the tracks. DBL_MAX means there was no
    // pauser to ask.
    double least = DBL_MAX;
    forEachPauser([&](auto& pauser) { least = std::min(least, pauser.numSecondsRecorded()); });
    return least;
}

double PLOXCaptureHandler::pauseBufferLength()
{
    double least = DBL_MAX;
    forEachPauser([&](auto& pauser) { least = std::min(least, pauser.pauseBufferLength()); });
    return least;
}

std::vector<std::string> PLOXCaptureHandler::filenames() const
{
    return m_cursorStreamPaths;
}

// The cursor is timed by the frame periods written before its frame, so pauses leave no gap
// in it either.
bool PLOXCaptureHandler::processEvent(const CompressedCaptureBuffer& event)
{
    if (!m_qvx2ScreenTrack || !event.sample)
        return false;
    m_qvx2ScreenTrack->addCompressedSample(event.sample->data(), static_cast<std::uint32_t>(event.sample->size()),
                                           event.numFramePeriods, 0, event.isSync);
    if (event.cursor && event.cursor->image)
        writeCursor(*event.cursor, event.frameRate);
    // Added after the cursor is written, so a cursor gets the start of its frame: with periods of
    // 1, 3 and 1 the cursors lie at 0, 1 and 4 periods, the last at 0.27 s for 15 fps.
    m_screenFramePeriodsWritten += event.numFramePeriods;
    return true;
}

// Cursor streams count rows from the bottom. A frame without a rate cannot place its cursor in
// time; the cursor is then left out rather than written at a made-up time.
void PLOXCaptureHandler::writeCursor(CursorImageInfo& cursor, double frameRate)
{
    // Written as a negation so that NaN is refused too. A rate below 1 would be cut to 0 and then
    // divided by.
    if (!(frameRate >= 1))
        return;
    const auto rate = static_cast<std::uint64_t>(frameRate);
    QVXImage& image = *cursor.image;
    // Either the rows are turned or the hotspot is: in an image 32 rows high, a hotspot at 5
    // becomes 27. Both change the caller's cursor in place, so a second pass over the same cursor
    // would undo the first.
    if (m_screenIsFlipped)
        image.flipInPlace();
    else
        cursor.hotspotY = static_cast<float>(image.m_height) - cursor.hotspotY;
    const double time = static_cast<double>(m_screenFramePeriodsWritten) / static_cast<double>(rate);
    m_cursorWriter->writeCursorData(time, cursor.identifier, image.m_width, static_cast<std::int32_t>(image.m_height),
                                    image.getNumRowBytes(), image.m_data, static_cast<std::int32_t>(cursor.hotspotX),
                                    static_cast<std::int32_t>(cursor.hotspotY), 0);
    // A cursor that is hidden or off the screen gets opacity 0. Its image is written all the same,
    // so both streams have an entry for this time.
    m_cursorWriter->writeCursorOpacity(time, cursor.isVisible && cursor.isOnScreen ? 1.0 : 0.0);
}

// A frame of another size than the input promised (the track's) is dropped, as a camera frame
// is, rather than encoded from a buffer of the wrong size.
bool PLOXCaptureHandler::processEvent(const ScreenVideoEventInfo& event)
{
    // The comparison is with the unscaled capture rectangle: a 5120 by 2880 screen has to deliver
    // frames of that size although its track is 4096 by 2304.
    const QVXImage* image = event.buffer.image.get();
    if (image == nullptr || image->m_data == nullptr || event.issuer == nullptr ||
        image->m_width != std::uint32_t(event.issuer->captureRect().width) ||
        image->m_height != std::uint32_t(event.issuer->captureRect().height))
        return false;
    if (!m_scaledImage) {
        m_screenTrack->encodeFrame(image->m_data, event.buffer.numFramePeriods, PLOX::kPixelFormatBGRA,
                                   static_cast<int>(image->getNumRowBytes()));
        return true;
    }
    m_scaler.scale({image->m_data, image->m_width, image->m_height, image->getNumRowBytes()},
                   {m_scaledImage->m_data, m_scaledImage->m_width, m_scaledImage->m_height,
                    m_scaledImage->getNumRowBytes()});
    m_screenTrack->encodeFrame(m_scaledImage->m_data, event.buffer.numFramePeriods, PLOX::kPixelFormatBGRA,
                               static_cast<int>(m_scaledImage->getNumRowBytes()));
    return true;
}

// A frame the engine delivers out of its promised form is dropped rather than
// written with a wrong size or length.
bool PLOXCaptureHandler::processEvent(const VideoEventInfo& event)
{
    const QVXImage* image = event.pixelBuffer.get();
    const tagQVXRect& rect = event.issuer->captureRect();
    // Ticks in one camera frame. If the camera runs at 30 fps and the time scale is 600, a period
    // is 20 ticks: a duration of 40 makes 2 periods, and 30 is refused because it is no whole
    // number of them.
    const int64_t period = event.timeScale / static_cast<int32_t>(kCameraFramesPerSecond);
    // The period is tested before the remainder is taken, because a time scale below the frame
    // rate makes it 0.
    if (image == nullptr || image->m_data == nullptr || image->m_width != std::uint32_t(rect.width) ||
        image->m_height != std::uint32_t(rect.height) || period <= 0 || event.displayDuration <= 0 ||
        event.displayDuration % period != 0)
        return false;
    m_cameraTrack->encodeFrame(image->m_data, static_cast<std::uint32_t>(event.displayDuration / period),
                               encoderPixelFormat(image->m_pixelFormat), static_cast<int>(image->getNumRowBytes()));
    return true;
}

bool PLOXCaptureHandler::processEvent(const AudioEventInfo& event)
{
    const uint8_t* bytes = event.bytes();
    uint32_t length = event.length();
    // A retained event has its samples in the shared buffer. A length of 0, or one beyond the
    // buffer, is replaced with the buffer's size, so no more is read than is held.
    if (bytes == nullptr && event.sampleBuffer()) {
        const auto& held = event.sampleBuffer()->bytes;
        bytes = held.data();
        if (length == 0 || length >= held.size())
            length = static_cast<uint32_t>(held.size());
    }
    // A length without bytes is silence. An event with neither has nothing to write and is refused
    // below.
    if (bytes == nullptr && length > 0)
        return writeSilence(event.input(), length);
    if (bytes == nullptr) {
        std::printf("WTF??buffer = 0x%llx, sample = 0x%llx, length = %d, sampleRate = %0.0f\n", 0ull, 0ull, 0,
                    event.description().sampleRate);
        return false;
    }
    // True means the mixer has taken the samples; they reach the file later, through
    // audioInputOutputtedData.
    if (m_mixer) {
        m_mixer->receiveAudioSamples(event.input(), bytes, length, event.description());
        return true;
    }
    const auto track = ownTrackOf(event.input());
    if (!track)
        return false;
    track->writeData(bytes, static_cast<int>(length));
    return true;
}

// Silence goes only to an input's own track: mixed inputs have none.
bool PLOXCaptureHandler::writeSilence(AudioInput* input, uint32_t length)
{
    const auto track = ownTrackOf(input);
    if (!track)
        return false;
    // Sends the same block of zeros as often as needed: two and a half blocks go out as two full
    // writes and a half one. Zero bytes are silence in signed integer and float PCM alike.
    for (uint32_t written = 0; written < length;) {
        const uint32_t piece = std::min<uint32_t>(length - written, kSilenceBufferBytes);
        track->writeData(m_silence.data(), static_cast<int>(piece));
        written += piece;
    }
    return true;
}

std::shared_ptr<PLOX::AACTrack> PLOXCaptureHandler::ownTrackOf(AudioInput* input) const
{
    // The pointer is copied under the lock, so the caller can write without holding it. Null means
    // an input that is not registered, goes to the mixer or has no track yet.
    std::lock_guard lock(m_mutex);
    if (input == m_microphoneInput)
        return m_microphoneTrack;
    if (input == m_systemAudioInput)
        return m_systemAudioTrack;
    return nullptr;
}
