/*
 * Builds movie files for the tests and reads them back. The builders nest byte vectors from the
 * inside out, each atom taking its size from its finished payload, while the readers walk the same
 * layout from a file held in memory. The big-endian decoding here is separate from AtomHeader, so
 * the rewrite is not checked with its own parser.
 */
#include "TestMovies.h"

#include "AVFoundationAudioTrack.h"
#include "AVFoundationVideoTrack.h"
#include "AVFoundationWriter.h"

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

namespace TestMovies {

namespace {

uint32_t readBE32(const uint8_t* bytes)
{
    // Each byte is widened before the shift, because a value of 0x80 or more moved up 24 bits as a
    // signed int would reach the sign bit. The bytes 00 00 13 88 give 5000.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint64_t readBE64(const uint8_t* bytes)
{
    return uint64_t(readBE32(bytes)) << 32 | readBE32(bytes + 4);
}

// Walks the atoms between begin and end depth first, which appends the offsets in file order.
void collectOffsets(const Bytes& file, size_t begin, size_t end, std::vector<uint64_t>& offsets)
{
    while (begin + 8 <= end) {
        uint64_t size = readBE32(&file[begin]);
        const std::string type(reinterpret_cast<const char*>(&file[begin + 4]), 4);
        size_t header = 8;
        // A 32-bit size of 1 means the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) {
            size = readBE64(&file[begin + 8]);
            header = 16;
        }
        // A size smaller than the header would keep the walk from advancing properly, and a size
        // of 0 would loop forever.
        if (size < header || begin + size > end)
            throw std::runtime_error("bad atom " + type);
        // Descends only along the path from the movie header to the sample tables; other atoms are
        // stepped over.
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl")
            collectOffsets(file, begin + header, begin + size, offsets);
        if (type == "stco" || type == "co64") {
            // The count stands behind 4 leading payload bytes, and the entries start 8 bytes into
            // the payload.
            const uint32_t count = readBE32(&file[begin + header + 4]);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* entry = &file[begin + header + 8 + i * (type == "stco" ? 4 : 8)];
                offsets.push_back(type == "stco" ? readBE32(entry) : readBE64(entry));
            }
        }
        begin += size;
    }
}

} // namespace

Bytes be32(uint32_t value)
{
    return { uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value) };
}

Bytes be64(uint64_t value)
{
    return join({ be32(uint32_t(value >> 32)), be32(uint32_t(value)) });
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes atom(const char (&type)[5], const Bytes& payload)
{
    // The size counts the 8 header bytes too, so a 16-byte payload gives 24. Taking four
    // characters of type leaves out the terminator.
    return join({ be32(uint32_t(payload.size() + 8)), Bytes(type, type + 4), payload });
}

Bytes longAtom(const char (&type)[5], const Bytes& payload)
{
    // The 1 marks the 64-bit size behind the type; a payload of 1000 bytes is stored as 1016.
    return join({ be32(1), Bytes(type, type + 4), be64(payload.size() + 16), payload });
}

Bytes chunkOffsets(const char (&type)[5], const std::vector<uint64_t>& entries)
{
    Bytes payload = join({ be32(0), be32(uint32_t(entries.size())) });
    for (const uint64_t entry : entries) {
        // An 'stco' entry keeps only its low 32 bits, so callers must pass values that fit.
        const Bytes bytes = std::string(type) == "stco" ? be32(uint32_t(entry)) : be64(entry);
        payload.insert(payload.end(), bytes.begin(), bytes.end());
    }
    return atom(type, payload);
}

Bytes movieHeader(const Bytes& table, size_t padding)
{
    const Bytes stbl = atom("stbl", table);
    return atom("moov", join({ atom("mvhd", Bytes(100, 0)),
                               atom("trak", atom("mdia", atom("minf", stbl))), atom("free", Bytes(padding, 0)) }));
}

void write(const std::filesystem::path& path, const Bytes& bytes)
{
    // The unnamed stream is closed at the end of this statement, so the file can be read back as
    // soon as the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes read(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators take raw bytes without skipping whitespace. A file that cannot be
    // opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::pair<std::string, uint64_t>> topLevelAtoms(const std::filesystem::path& path)
{
    const Bytes file = read(path);
    std::vector<std::pair<std::string, uint64_t>> atoms;
    for (size_t offset = 0; offset + 8 <= file.size();) {
        uint64_t size = readBE32(&file[offset]);
        if (size == 1)
            size = readBE64(&file[offset + 8]);
        atoms.emplace_back(std::string(reinterpret_cast<const char*>(&file[offset + 4]), 4), size);
        // The damaged atom is still listed, but the walk ends because a size of 0 would never
        // advance.
        if (size < 8)
            break;
        offset += size;
    }
    return atoms;
}

std::vector<uint64_t> chunkOffsetsOf(const std::filesystem::path& path)
{
    const Bytes file = read(path);
    std::vector<uint64_t> offsets;
    collectOffsets(file, 0, file.size(), offsets);
    return offsets;
}

void writeRealMovie(const std::filesystem::path& path, const std::string& fileType)
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    AVFoundationWriter writer(path.string(), fileType);
    auto video = writer.createVideoTrack(kVideoCodecH264, kWidth, kHeight, 0x42475241);
    auto audio = writer.createAudioTrack(AudioStreamBasicDescription::kFormatMPEG4AAC);
    writer.start();
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (int i = 0; i < 30; ++i) {
        // Draws a horizontal gradient that shifts by 7 each frame, with the four channels 50
        // apart, so successive frames differ. Byte 645 is channel 1 of column 1, and in frame 2 it
        // gets 1 + 14 + 50 = 65. Larger sums wrap at 256.
        for (size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = uint8_t(p / 4 % kWidth + i * 7 + p % 4 * 50);
        video->writePixelData(pixels.data(), MediaTime { i, 30 });
    }
    AudioStreamBasicDescription pcm;
    pcm.mSampleRate = 44100;
    pcm.mFormatID = AudioStreamBasicDescription::kFormatLinearPCM;
    pcm.mFormatFlags = AudioStreamBasicDescription::kFlagIsSignedInteger;
    // Two channels of 16 bits make 4 bytes a frame, and the format sets one frame to a packet.
    pcm.mBytesPerFrame = pcm.mBytesPerPacket = 4;
    pcm.mFramesPerPacket = 1;
    pcm.mChannelsPerFrame = 2;
    pcm.mBitsPerChannel = 16;
    std::vector<int16_t> samples(44100 * 2);
    // Halving the index gives both channels of a frame the same value, a sine of about 440 Hz at
    // this sample rate.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(6000 * std::sin(double(i / 2) * 0.0627));
    // The length is passed in bytes: 88200 samples of 2 bytes are 176400.
    audio->writeAudioData(samples.data(), int(samples.size() * 2), pcm);
    video->markAsFinished();
    audio->markAsFinished();
    writer.finish();
    // Throwing here reports the writer's own error instead of letting a test go on with an
    // incomplete movie.
    if (writer.status() != AVFoundationWriter::Status::Completed)
        throw std::runtime_error("test movie not written: " + writer.error());
}

ScratchFolder::ScratchFolder()
    : m_path(std::filesystem::temp_directory_path() / ("qvxwriter-test-" + std::to_string(std::random_device()())))
{
    std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace TestMovies
