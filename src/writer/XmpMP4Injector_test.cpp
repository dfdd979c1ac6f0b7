/*
 * Checks the injector from two sides: real movies are judged by outside readers and by frame
 * hashes, and small hand-built files are compared byte for byte. The hand-built cases join atoms
 * in memory, write them to a scratch folder, run the injection and read the output back. Refusals
 * are checked by what is left in the folder as well as by the return code.
 */
#include "XmpMP4Injector.h"

#include "MovieProbe.h"
#include "ReOrderAtoms.h"
#include "TestMovies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace TestMovies;

// Builds the expected atom independently of the injector: a big-endian size that counts its own
// 24-byte header, the type, the UUID, then the packet.
Bytes uuidAtom(const Bytes& packet)
{
    return join({ be32(uint32_t(packet.size() + 24)), Bytes { 'u', 'u', 'i', 'd' },
                  Bytes(std::begin(XmpMP4Injector::XMP_UUID), std::end(XmpMP4Injector::XMP_UUID)), packet });
}

// The packet is taken by value because the call wants a pointer to non-const bytes. A caller that
// passes no progress pointer gets a local variable bound to the reference instead.
uint32_t inject(const std::filesystem::path& input, const std::filesystem::path& output, Bytes packet,
                double* progress = nullptr)
{
    double ignored = 0;
    return XmpMP4Injector::AddXmpFromRawData(CString(input.c_str()), CString(output.c_str()), packet.data(),
                                             unsigned(packet.size()), progress ? *progress : ignored);
}

// The title is pasted into the XML unescaped, so it must not contain markup characters such as an
// ampersand or an angle bracket.
Bytes xmpPacket(const std::string& title)
{
    const std::string text = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                             "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                             "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title
        + "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return Bytes(text.begin(), text.end());
}

TEST(XmpMP4Injector, AStandardReaderFindsThePacketAndTheMovieDecodesIdentically)
{
    ScratchFolder folder;
    writeRealMovie(folder / "movie.mp4", "public.mpeg-4");
    ::testing::internal::CaptureStdout();
    // Reordering yields a second input with the movie header in front, so both atom orders go
    // through the same checks. Whatever the call prints is captured and dropped.
    ASSERT_TRUE(ReOrderAtoms::MoveMOOVAtomToStartofFile((folder / "movie.mp4").string(), (folder / "fast.mp4").string()));
    ::testing::internal::GetCapturedStdout();
    const std::string hashes = MovieProbe::frameHashes((folder / "movie.mp4").string());
    // Without this check, two empty results would compare equal below and pass for identical
    // frames.
    ASSERT_NE(hashes, "");

    for (const char* name : { "movie.mp4", "fast.mp4" }) {
        SCOPED_TRACE(name);
        const auto output = folder / (std::string("xmp-") + name);
        // Starting at -1, outside the valid range, shows that the call really wrote the value.
        double progress = -1;
        ASSERT_EQ(inject(folder / name, output, xmpPacket("Lecture one"), &progress), XmpMP4Injector::kSuccess);
        EXPECT_EQ(progress, 1.0);
        const auto [xmp, status] = MovieProbe::run("exiftool -s -s -s -XMP:Title '" + output.string() + "'");
        EXPECT_EQ(xmp, "Lecture one\n");
        EXPECT_TRUE(MovieProbe::of(output.string()).accepted);
        EXPECT_EQ(MovieProbe::frameHashes(output.string()), hashes);
        // The expected offsets come from the input's own tables, each raised by the packet plus
        // its 24-byte header.
        std::vector<uint64_t> raised = chunkOffsetsOf(folder / name);
        for (auto& offset : raised)
            offset += xmpPacket("Lecture one").size() + 24;
        EXPECT_EQ(chunkOffsetsOf(output), raised);
    }
}

TEST(XmpMP4Injector, ThePacketGoesBeforeTheMediaDataAndOffsetsRiseByItsAtom)
{
    ScratchFolder folder;
    const Bytes ftyp = atom("ftyp", Bytes(16, 'f'));
    const Bytes mdat = atom("mdat", Bytes(1000, 'm'));
    const Bytes packet(100, 'x');
    struct Case {
        const char* name;
        Bytes input;
        Bytes packet;
        Bytes expected;
    };
    // The 100-byte packet makes an atom of 124 bytes, so 32 becomes 156 and 900 becomes 1024. An
    // empty packet still adds its header, which takes 32 to 56. The 64-bit case starts above what
    // a 32-bit entry can hold. In the cases with the header last, 32 is where the media bytes
    // begin: 24 bytes of ftyp and 8 of the mdat header.
    for (const Case& c : {
             Case { "header last", join({ ftyp, mdat, movieHeader(chunkOffsets("stco", { 32 })) }), packet,
                    join({ ftyp, uuidAtom(packet), mdat, movieHeader(chunkOffsets("stco", { 156 })) }) },
             Case { "header first", join({ movieHeader(chunkOffsets("stco", { 900 })), ftyp, mdat }), packet,
                    join({ movieHeader(chunkOffsets("stco", { 1024 })), ftyp, uuidAtom(packet), mdat }) },
             Case { "64-bit offsets", join({ ftyp, mdat, movieHeader(chunkOffsets("co64", { (1ull << 32) + 100 })) }),
                    packet, join({ ftyp, uuidAtom(packet), mdat, movieHeader(chunkOffsets("co64", { (1ull << 32) + 224 })) }) },
             Case { "empty packet", join({ ftyp, mdat, movieHeader(chunkOffsets("stco", { 32 })) }), {},
                    join({ ftyp, uuidAtom({}), mdat, movieHeader(chunkOffsets("stco", { 56 })) }) },
         }) {
        SCOPED_TRACE(c.name);
        write(folder / "in.mp4", c.input);
        ASSERT_EQ(inject(folder / "in.mp4", folder / "out.mp4", c.packet), XmpMP4Injector::kSuccess);
        EXPECT_EQ(read(folder / "out.mp4"), c.expected);
    }
}

TEST(XmpMP4Injector, FilesItCannotRewriteAreRefusedAndTheOutputIsLeftAlone)
{
    ScratchFolder folder;
    const Bytes ftyp = atom("ftyp", Bytes(16, 'f'));
    const Bytes mdat = atom("mdat", Bytes(100, 'm'));
    const Bytes moov = movieHeader(chunkOffsets("stco", { 32 }));
    Bytes cutInPayload = join({ ftyp, mdat, moov });
    // The movie header is last, so its stated size now runs past the end of the file and is
    // refused at its header.
    cutInPayload.resize(cutInPayload.size() - 10);
    Bytes lyingCount = join({ ftyp, mdat, moov });
    const std::string stco = "stco";
    *(std::search(lyingCount.begin(), lyingCount.end(), stco.begin(), stco.end()) + 11) = 9;
    Bytes childPastContainer = join({ ftyp, mdat, atom("moov", atom("trak", Bytes(4, 0))), atom("free", {}) });
    // The true size is 20: 8 for the header and 12 for the track. At 12, only 4 bytes are left for
    // a track that states 12. The track still lies within the file, so the file's end alone would
    // not expose it.
    childPastContainer[ftyp.size() + mdat.size() + 3] = 12; // the header ends inside its track
    struct Case {
        const char* name;
        Bytes file;
    };
    // The text case reads as an atom of 0x78787878 bytes in a 300-byte file. The files without a
    // movie header or media data are well formed and get copied to the end before they are
    // refused.
    for (const Case& c : { Case { "empty", {} }, Case { "text", Bytes(300, 'x') }, Case { "no movie header", join({ ftyp, mdat }) },
                           Case { "no media data", join({ ftyp, moov }) }, Case { "cut in a payload", cutInPayload },
                           Case { "cut in a header", join({ ftyp, mdat, moov, Bytes { 0, 0 } }) },
                           Case { "size below its header", join({ ftyp, be32(4), Bytes { 'm', 'd', 'a', 't' }, moov }) },
                           Case { "table count lies", lyingCount },
                           Case { "child past its container", childPastContainer } }) {
        SCOPED_TRACE(c.name);
        write(folder / "in.mp4", c.file);
        write(folder / "out.mp4", Bytes { 'o', 'l', 'd' });
        EXPECT_EQ(inject(folder / "in.mp4", folder / "out.mp4", Bytes(10, 'x')), XmpMP4Injector::kFailure);
        EXPECT_EQ(read(folder / "out.mp4"), (Bytes { 'o', 'l', 'd' }));
        // Only in.mp4 and out.mp4 may remain; a leftover temporary file would make three.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / ""), {}), 2);
    }
    EXPECT_EQ(inject(folder / "missing.mp4", folder / "new.mp4", Bytes(10, 'x')), XmpMP4Injector::kFailure);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.mp4"));
    EXPECT_FALSE(std::filesystem::exists(folder / "new.mp4"));
}

// This works because the result is built in a separate file and the input is read to its end
// before the commit. The 4-byte packet makes an atom of 28 bytes, so the offset goes from 32 to
// 60.
TEST(XmpMP4Injector, InjectingIntoTheInputItselfReplacesItWhole)
{
    ScratchFolder folder;
    const Bytes ftyp = atom("ftyp", Bytes(16, 'f'));
    const Bytes mdat = atom("mdat", Bytes(100, 'm'));
    write(folder / "in.mp4", join({ ftyp, mdat, movieHeader(chunkOffsets("stco", { 32 })) }));
    ASSERT_EQ(inject(folder / "in.mp4", folder / "in.mp4", Bytes(4, 'x')), XmpMP4Injector::kSuccess);
    EXPECT_EQ(read(folder / "in.mp4"), join({ ftyp, uuidAtom(Bytes(4, 'x')), mdat, movieHeader(chunkOffsets("stco", { 60 })) }));
}

} // namespace
