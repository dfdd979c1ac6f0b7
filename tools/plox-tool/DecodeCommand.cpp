/*
 * Turns the QVX2 track of a recording into numbered PNG files. Packets are read in file order,
 * those of other streams are skipped, and each remaining one is decoded into a single picture
 * buffer that lasts for the whole run and is written out after every sample. The exit status is 1
 * if any frame failed to decode; unusable input and failed writes throw.
 */
#include "DecodeCommand.h"

#include "CommandLine.h"
#include "FenwaH263.h"
#include "PngEncoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace ploxtool {

namespace {

struct InputCloser {
    // FFmpeg's close and free functions take the address of the pointer in order to null it; here
    // that is the deleter's own copy.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Returns the index of the first stream with the QVX2 codec tag, or -1 when there is none.
int findQvx2Stream(AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_tag == MKTAG('q', 'v', 'x', '2'))
            return int(i);
    return -1;
}

// Swaps blue and red and makes each pixel opaque: the bytes 10 20 30 00 become 30 20 10 FF. The
// buffer must hold width * height * 4 bytes.
void writePng(const std::string& path, const std::vector<std::uint8_t>& bgra, int width, int height)
{
    std::vector<std::uint8_t> rgba(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = 0xFF;
    }
    const auto png = PLOX::PngEncoder::encode(std::uint32_t(width), height, std::uint32_t(width) * 4, rgba.data());
    std::ofstream out(path, std::ios::binary);
    if (!png || !out.write(reinterpret_cast<const char*>(png->data()), png->size()))
        throw std::runtime_error("cannot write " + path);
}

} // namespace

std::string DecodeCommand::usage() const
{
    return "decode FILE OUTDIR";
}

int DecodeCommand::run(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        throw CommandLine::UsageError("expected a recording and an output folder");
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, arguments[0].c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot read " + arguments[0]);
    // Ownership starts only after a successful open, since avformat_open_input frees the context
    // itself when it fails.
    std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    const int stream = findQvx2Stream(input.get());
    if (stream < 0)
        throw std::runtime_error(arguments[0] + " has no QVX2 screen track");
    const int width = input->streams[stream]->codecpar->width, height = input->streams[stream]->codecpar->height;
    // The size comes from the file and determines the buffer below; at the limit of 16384 by 16384
    // that is 1 GiB.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw std::runtime_error("the QVX2 track has no usable frame size");
    std::filesystem::create_directories(arguments[1]);

    FenwaH263 codec(2, 8, true);
    codec.init(width, height, std::int64_t(width) * 4, kPixelFormatBGRA);
    // Samples that are not key frames update only the blocks that changed.
    std::vector<std::uint8_t> picture(std::size_t(width) * std::size_t(height) * 4);
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    int frame = 0, damaged = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            const int result = codec.tryDecompressFrame(packet->data, std::uint64_t(packet->size), picture.data(),
                                                        picture.size());
            // A damaged frame is still numbered and written, so the file numbers keep matching the
            // samples of the track.
            if (result != 0) {
                codec.drawErrorMessage(picture.data(), result);
                ++damaged;
            }
            char name[32];
            // Numbering starts at 0, so after the loop frame equals the number of files written.
            std::snprintf(name, sizeof name, "frame%06d.png", frame++);
            writePng((std::filesystem::path(arguments[1]) / name).string(), picture, width, height);
        }
        // Runs for skipped streams too, because each successful av_read_frame hands over data that
        // must be released before the packet is used again.
        av_packet_unref(packet.get());
    }
    std::printf("%d frames written to %s (%d damaged)\n", frame, arguments[1].c_str(), damaged);
    return damaged == 0 ? 0 : 1;
}

} // namespace ploxtool
