/*
 * Tests the header move on movies encoded through the library, where atom order, chunk offsets and
 * decoded frames are compared, and on hand-built atoms, where whole files are compared byte for
 * byte. Each test works in its own ScratchFolder and goes through moveHeader, which pairs the
 * result with the printed text, so that a refusal can be checked by its reason as well as its
 * return value.
 */
#include "ReOrderAtoms.h"

#include "MovieProbe.h"
#include "TestMovies.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace TestMovies;
using Atoms = std::vector<std::pair<std::string, uint64_t>>;

// Moves the header with standard output captured.
std::pair<bool, std::string> moveHeader(const std::filesystem::path& input, const std::filesystem::path& output)
{
    ::testing::internal::CaptureStdout();
    // The result is stored before the return statement because GetCapturedStdout ends the capture
    // and must run after the move.
    const bool moved = ReOrderAtoms::MoveMOOVAtomToStartofFile(input.string(), output.string());
    return { moved, ::testing::internal::GetCapturedStdout() };
}

TEST(ReOrderAtoms, RealMoviesGetTheirHeaderFirstAndDecodeIdentically)
{
    ScratchFolder folder;
    for (const auto& [fileType, name] : { std::pair { "public.mpeg-4", "movie.mp4" },
                                          std::pair { "com.apple.quicktime-movie", "movie.mov" } }) {
        SCOPED_TRACE(name);
        const auto input = folder / name;
        const auto output = folder / (std::string("fast-") + name);
        writeRealMovie(input, fileType);
        const Atoms before = topLevelAtoms(input);
        // The move accepts only a trailing header, so the test stops here if the encoder placed it
        // elsewhere.
        ASSERT_EQ(before.back().first, "moov");

        const auto [moved, messages] = moveHeader(input, output);
        ASSERT_TRUE(moved) << messages;
        EXPECT_EQ(messages, "");

        // The header is patched without changing its length, so the same atoms with the same sizes
        // must appear, only with the last one first.
        Atoms expected { before.back() };
        expected.insert(expected.end(), before.begin(), before.end() - 1);
        EXPECT_EQ(topLevelAtoms(output), expected);
        const uint64_t shift = before.back().second;
        std::vector<uint64_t> raised = chunkOffsetsOf(input);
        // An empty list would let the offset comparison below pass without checking anything.
        ASSERT_FALSE(raised.empty());
        for (auto& offset : raised)
            offset += shift;
        EXPECT_EQ(chunkOffsetsOf(output), raised);
        EXPECT_TRUE(MovieProbe::of(output.string()).accepted);
        const std::string hashes = MovieProbe::frameHashes(input.string());
        // Two failed decodes would both give an empty string and compare equal, so the input must
        // yield hashes first.
        ASSERT_NE(hashes, "");
        EXPECT_EQ(MovieProbe::frameHashes(output.string()), hashes);
    }
}

// A movie header of 5000 bytes holding one chunk-offset table.
Bytes movieHeaderOf5000Bytes(const Bytes& table)
{
    // The 'free' atom is present even without padding, so each padding byte adds exactly one byte.
    // With a single 'stco' entry the bare header is 176 bytes and gets 4824 more.
    return movieHeader(table, 5000 - movieHeader(table).size());
}

TEST(ReOrderAtoms, ChunkOffsetsRiseByTheMovieHeaderSize)
{
    ScratchFolder folder;
    const Bytes ftyp = atom("ftyp", Bytes(16, 'f'));
    struct Case {
        const char* name;
        // A reference to the five-byte array, terminator included, keeps the type that
        // chunkOffsets takes; a plain pointer would not bind.
        const char (&table)[5];
        uint64_t offset;
        uint64_t expected;
        Bytes media;
    };
    // The 'ftyp' atom takes 24 bytes and a plain 'mdat' header 8, so media starts at 32 and offset
    // 36 lies 4 bytes into it. The 64-bit form has a 16-byte header, which puts the same media
    // byte at 44. The 'co64' entry lies past the end of the small file and shows that the upper 32
    // bits survive the addition.
    for (const Case& c : { Case { "stco", "stco", 36, 5036, atom("mdat", Bytes(1000, 'm')) },
                           Case { "co64", "co64", (1ull << 32) + 36, (1ull << 32) + 5036, atom("mdat", Bytes(1000, 'm')) },
                           Case { "64-bit media atom", "stco", 44, 5044, longAtom("mdat", Bytes(1000, 'm')) } }) {
        SCOPED_TRACE(c.name);
        const Bytes moov = movieHeaderOf5000Bytes(chunkOffsets(c.table, { c.offset }));
        // The expected offsets are written out for a shift of exactly 5000.
        ASSERT_EQ(moov.size(), 5000u);
        write(folder / "in.mp4", join({ ftyp, c.media, moov }));
        const auto [moved, messages] = moveHeader(folder / "in.mp4", folder / "out.mp4");
        ASSERT_TRUE(moved) << messages;
        EXPECT_EQ(read(folder / "out.mp4"), join({ movieHeaderOf5000Bytes(chunkOffsets(c.table, { c.expected })), ftyp, c.media }));
    }
}

TEST(ReOrderAtoms, FilesItCannotRewriteAreRefusedAndTheOutputIsLeftAlone)
{
    ScratchFolder folder;
    const Bytes ftyp = atom("ftyp", Bytes(16, 'f'));
    const Bytes mdat = atom("mdat", Bytes(100, 'm'));
    const Bytes moov = movieHeader(chunkOffsets("stco", { 36 }));
    Bytes lyingTable = movieHeader(chunkOffsets("stco", { 36 }));
    const std::string stco = "stco";
    // Finds the first letter of the table's type. The size fills the four bytes before it, so two
    // bytes back is its second-lowest byte, and 20 (0x14) becomes 0x7F14, or 32532, in a header of
    // 176 bytes.
    const auto table = std::search(lyingTable.begin(), lyingTable.end(), stco.begin(), stco.end());
    *(table - 2) = 0x7F; // the table's size reaches past the header
    // The last atom's own header stays intact, so the refusal comes from its size exceeding the
    // bytes left, not from an unreadable header.
    Bytes truncated = join({ ftyp, mdat, moov });
    truncated.resize(truncated.size() - 10);
    // A size field of 0 is refused here, not taken to mean that the atom runs to the end of the
    // file.
    Bytes zeroSize = join({ ftyp, be32(0), Bytes { 'm', 'd', 'a', 't' }, moov });
    struct Case {
        const char* name;
        Bytes file;
        const char* messages;
    };
    for (const Case& c : {
             Case { "header not last", join({ ftyp, moov, mdat }), "last atom in file was not a moov atom\n" },
             Case { "uuid at the top", join({ ftyp, atom("uuid", Bytes(16, 0)), mdat, moov }),
                    "encountered non-QT top-level atom (is this a Quicktime file?)\n"
                    "last atom in file was not a moov atom\n" },
             Case { "empty", {}, "last atom in file was not a moov atom\n" },
             Case { "text", Bytes(200, 'x'), "encountered non-QT top-level atom (is this a Quicktime file?)\n"
                                              "last atom in file was not a moov atom\n" },
             Case { "compressed header", join({ ftyp, mdat, atom("moov", atom("cmov", Bytes(20, 0))) }),
                    "this utility does not support compressed moov atoms yet\n" },
             Case { "table size lies", join({ ftyp, mdat, lyingTable }), " bad atom size\n" },
             Case { "truncated", truncated, " bad atom size\n" },
             Case { "size 0", zeroSize, " bad atom size\n" },
             Case { "header cut short", join({ ftyp, mdat, moov, Bytes { 0, 0, 0 } }), "truncated top-level atom\n" },
         }) {
        SCOPED_TRACE(c.name);
        write(folder / "in.mp4", c.file);
        // Known old content makes a truncated or replaced output visible.
        write(folder / "out.mp4", Bytes { 'o', 'l', 'd' });
        const auto [moved, messages] = moveHeader(folder / "in.mp4", folder / "out.mp4");
        EXPECT_FALSE(moved);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(read(folder / "out.mp4"), (Bytes { 'o', 'l', 'd' }));
        EXPECT_EQ(read(folder / "in.mp4"), c.file);
        // Only the input and the old output may remain, which shows that no temporary file was
        // left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / ""), {}), 2);
    }
    EXPECT_FALSE(moveHeader(folder / "missing.mp4", folder / "out.mp4").first);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.mp4"));
}

TEST(ReOrderAtoms, AChunkOffsetThatNoLongerFitsIsRefusedRatherThanWrapped)
{
    ScratchFolder folder;
    // The header is 176 bytes, so the entry would become 0x1000000A0; cut to 32 bits it would
    // point at byte 160.
    write(folder / "in.mp4", join({ atom("mdat", Bytes(8, 0)), movieHeader(chunkOffsets("stco", { 0xFFFFFFF0u })) }));
    const auto [moved, messages] = moveHeader(folder / "in.mp4", folder / "out.mp4");
    EXPECT_FALSE(moved);
    EXPECT_EQ(messages, "chunk offset no longer fits its 32-bit table\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.mp4"));
}

TEST(ReOrderAtoms, RewritingAFileOntoItselfReplacesItWhole)
{
    ScratchFolder folder;
    const Bytes ftyp = atom("ftyp", Bytes(16, 'f'));
    const Bytes mdat = atom("mdat", Bytes(100, 'm'));
    // Offset 32 is the first media byte, after 24 bytes of 'ftyp' and the 8-byte 'mdat' header.
    const Bytes moov = movieHeader(chunkOffsets("stco", { 32 }));
    write(folder / "in.mp4", join({ ftyp, mdat, moov }));
    // The media is read from the same path that is being replaced, so writing straight into it
    // would destroy bytes not yet copied.
    ASSERT_TRUE(moveHeader(folder / "in.mp4", folder / "in.mp4").first);
    EXPECT_EQ(read(folder / "in.mp4"), join({ movieHeader(chunkOffsets("stco", { 32 + moov.size() })), ftyp, mdat }));
}

} // namespace
