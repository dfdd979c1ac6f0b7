// Records one second of a test pattern and a tone into a movie of the file
// type given, moves its header to the front and injects an XMP packet;
// records a tone through each of the audio track's own initialisers; and
// counts the packets of four AAC packets' worth of silence. All through the
// installed library's exported interface.
#include "AACEncoder.h"
#include "AVFoundationAudioTrack.h"
#include "AVFoundationVideoTrack.h"
#include "AVFoundationWriter.h"
#include "QVXWriterVersion.h"
#include "ReOrderAtoms.h"
#include "XmpMP4Injector.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts calls and ignores their contents, as one call delivers one packet description.
struct PacketCounter : AACEncoderOutput {
    void aacOutput(const void*, uint32_t, const AudioStreamBasicDescription&,
                   const AudioStreamPacketDescription&) override
    {
        ++packets;
    }
    int packets = 0;
};

// Describes interleaved 16-bit samples. In PCM a packet is a single frame, so both byte sizes are
// equal: 2 * 2 = 4 for stereo.
AudioStreamBasicDescription pcm16(double rate, uint32_t channels)
{
    AudioStreamBasicDescription pcm;
    pcm.mSampleRate = rate;
    pcm.mFormatID = AudioStreamBasicDescription::kFormatLinearPCM;
    pcm.mFormatFlags = AudioStreamBasicDescription::kFlagIsSignedInteger;
    pcm.mBytesPerFrame = pcm.mBytesPerPacket = 2 * channels;
    pcm.mFramesPerPacket = 1;
    pcm.mChannelsPerFrame = channels;
    pcm.mBitsPerChannel = 16;
    return pcm;
}

AudioStreamBasicDescription stereo16()
{
    return pcm16(44100, 2);
}

bool record(const std::string& path, const std::string& fileType)
{
    AVFoundationWriter writer(path, fileType);
    auto video = writer.createVideoTrack(kVideoCodecH264, 320, 240, 0x42475241, 500);
    auto audio = writer.createAudioTrack(AudioStreamBasicDescription::kFormatMPEG4AAC);
    if (!video || !audio)
        return false;
    writer.start();
    std::vector<unsigned char> pixels(320 * 240 * 4);
    // At 44100 Hz, 1470 sample frames last 1/30 s, the length of one video frame. Thirty rounds
    // therefore give one second of both picture and sound.
    std::vector<int16_t> tone(1470 * 2);
    for (int frame = 0; frame < 30; ++frame) {
        // i / 4 % 320 is the pixel's column, so the four bytes of a pixel are equal and the
        // picture is a horizontal ramp that moves with the frame number. The cast wraps it: column
        // 300 in frame 10 gives 350, stored as 94.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i / 4 % 320 + frame * 5);
        // i / 2 is an integer division, which gives both channels of a sample frame the same
        // value. Adding frame * 1470 carries the phase on from the previous block, so the tone has
        // no jumps. A step of 0.0627 radians at 44100 Hz is about 440 Hz.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(5000 * std::sin((frame * 1470 + double(i / 2)) * 0.0627));
        // The length is in bytes: 2940 samples of 2 bytes make 5880, or 1470 stereo frames.
        if (!video->writePixelData(pixels.data(), MediaTime { frame, 30 })
            || !audio->writeAudioData(tone.data(), int(tone.size() * 2), stereo16()))
            return false;
    }
    video->markAsFinished();
    audio->markAsFinished();
    writer.finish();
    // Accepted writes alone do not prove a finished movie, so the result is the writer's status
    // after finish().
    return writer.status() == AVFoundationWriter::Status::Completed;
}

// One second of a tone in 30 blocks, into each track.
bool writeTone(const std::vector<std::unique_ptr<AVFoundationAudioTrack>>& tracks)
{
    std::vector<int16_t> tone(1470 * 2);
    for (int block = 0; block < 30; ++block) {
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(5000 * std::sin((block * 1470 + double(i / 2)) * 0.0627));
        // The tracks all receive the same 44100 Hz stereo block, although two of those set up by
        // recordThroughInitialisers are described as mono at other rates.
        for (const auto& track : tracks)
            if (!track->writeAudioData(tone.data(), int(tone.size() * 2), stereo16()))
                return false;
    }
    return true;
}

// A compressed track from a stream description, one from output settings
// and a PCM one.
bool recordThroughInitialisers(const std::string& path)
{
    AVFoundationWriter writer(path, "com.apple.quicktime-movie");
    std::vector<std::unique_ptr<AVFoundationAudioTrack>> tracks;
    tracks.push_back(AVFoundationAudioTrack::create(writer.assetWriter(), AudioStreamBasicDescription::kFormatMPEG4AAC,
                                                    pcm16(48000, 1)));
    tracks.push_back(AVFoundationAudioTrack::create(
        writer.assetWriter(), AudioOutputSettings::compressed(AudioStreamBasicDescription::kFormatMPEG4AAC, stereo16())));
    tracks.push_back(AVFoundationAudioTrack::createLPCM(writer.assetWriter(), 22050, 1));
    // Creation can yield null, and writeTone dereferences the tracks without a check, so this has
    // to come first.
    for (const auto& track : tracks)
        if (!track)
            return false;
    writer.start();
    if (!writeTone(tracks))
        return false;
    for (const auto& track : tracks)
        track->markAsFinished();
    writer.finish();
    return writer.status() == AVFoundationWriter::Status::Completed;
}

} // namespace

int main(int argc, char** argv)
{
    // The exit status is 2 for wrong usage and 1 for a failed step. On success it is 0, with one
    // line on standard output.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s folder file-type\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The steps form a chain: recorded.mp4 is the input for fast.mp4, which is the input for
    // tagged.mp4. A failure stops the run at once.
    if (!record(folder + "/recorded.mp4", argv[2]))
        return 1;
    if (!ReOrderAtoms::MoveMOOVAtomToStartofFile(folder + "/recorded.mp4", folder + "/fast.mp4"))
        return 1;
    // The string is not const because the injector takes a pointer to mutable bytes.
    std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    double progress = 0;
    // The initialisers write QuickTime movies only: PCM needs one.
    if (std::string(argv[2]) == "com.apple.quicktime-movie" && !recordThroughInitialisers(folder + "/initialisers.mov"))
        return 1;
    if (XmpMP4Injector::AddXmpFromRawData(CString((folder + "/fast.mp4").c_str()),
                                          CString((folder + "/tagged.mp4").c_str()),
                                          reinterpret_cast<unsigned char*>(xmp.data()), unsigned(xmp.size()),
                                          progress) != XmpMP4Injector::kSuccess)
        return 1;
    AACEncoder encoder(stereo16());
    PacketCounter counter;
    encoder.setEncoderOutput(&counter);
    // An AAC packet covers 1024 sample frames, so 4096 stereo frames are four packets' worth,
    // 16384 bytes. The number delivered is printed below, not judged here.
    std::vector<int16_t> silence(4096 * 2);
    encoder.encode(silence.data(), unsigned(silence.size() * 2));
    std::printf("%s %g %d\n", reinterpret_cast<const char*>(QVXWriterVersionString) + 4, QVXWriterVersionNumber,
                counter.packets);
    return 0;
}
