/*
 * Checks the helpers on in-memory streams and on real files in a scratch folder. The file test
 * plants something different at the recording's name in each case, tries both openers on it, and
 * then looks at the file, at what was refused and at a neighbouring file that must keep its
 * content. One case changes a file's owner and therefore needs root.
 */
#include "FileHelpers.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace PLOX {
namespace {

TEST(FileHelpers, SwapIntReversesBytes)
{
    EXPECT_EQ(swapInt(std::uint16_t{0x1234}), 0x3412);
    EXPECT_EQ(swapInt(std::uint32_t{0x11223344}), 0x44332211u);
    EXPECT_EQ(swapInt(std::uint64_t{0x0102030405060708}), 0x0807060504030201u);
}

TEST(FileHelpers, StreamPositionsAndSizes)
{
    std::stringstream stream;
    stream << "0123456789";
    // The read position is moved off 0 so that the later check shows calcFileSize putting it back.
    stream.seekg(3);
    EXPECT_EQ(calcFileSize(stream), 10);
    EXPECT_EQ(fileReadPosOf(stream), 3);

    // Writing ten characters left the write position at 10, so this is a backward move of 6.
    seekWritePos(stream, 4);
    stream << 'x';
    EXPECT_EQ(fileWritePosOf(stream), 5);
    EXPECT_EQ(stream.str(), "0123x56789");

    EXPECT_EQ(calcFileSize("/nonexistent/file"), -1);
    stream.setstate(std::ios::failbit);
    EXPECT_EQ(fileReadPosOf(stream), -1);
    EXPECT_EQ(fileWritePosOf(stream), -1);
}

// A file that cannot be opened reads as an empty string, which also fails a comparison with
// expected content.
std::string contentOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Recordings are written into folders every user may write to: whatever another user put at
// the name is never written through, and what is written is this user's alone.
TEST(FileHelpers, RecordingFilesAreOpenedForThisUserAloneAndNeverThroughWhatStandsAtTheName)
{
    struct Case {
        const char* standing;
        std::function<void(const std::string& path, const std::string& victim)> plant;
        bool ownTaken;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}, true},
        {"a file of this user's", [](const std::string& path, const std::string&) {
             // Old content and a wider mode are planted so that both the emptying and the change
             // to 0600 can be seen.
             std::ofstream(path) << "earlier try";
             ::chmod(path.c_str(), 0644);
         }, true},
        {"a link", [](const std::string& path, const std::string& victim) {
             ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
         }, false},
        {"a hard link to a file of this user's", [](const std::string& path, const std::string& victim) {
             // Type and owner are acceptable here, so only the link count of 2 can cause the
             // refusal.
             ASSERT_EQ(::link(victim.c_str(), path.c_str()), 0);
         }, false},
        {"another user's file", [](const std::string& path, const std::string&) {
             std::ofstream(path) << "theirs";
             ::chmod(path.c_str(), 0666);
             // Root may open this file whatever its mode, so the refusal has to come from the
             // owner check.
             ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << "needs root, as the tests run";
         }, false},
        {"a pipe nobody reads", [](const std::string& path, const std::string&) {
             // A blocking open for writing would wait here for a reader and hang the test.
             ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
         }, false},
    };
    for (const Case& c : cases) {
        ploxtesting::ScratchFolder folder;
        const std::string victim = folder.file("victim");
        std::ofstream(victim) << "victim";
        const std::string path = folder.file("movie.mp4");
        c.plant(path, victim);
        // lstat describes a link itself, not its target, so the later comparison shows whether the
        // link was replaced.
        struct stat before {};
        ::lstat(path.c_str(), &before);

        const int exclusive = createFileExclusively(path);
        EXPECT_EQ(exclusive >= 0, std::string(c.standing) == "nothing") << c.standing;
        if (exclusive >= 0)
            ::close(exclusive);
        // Removes the file just made, so that the second opener also starts with nothing at the
        // name.
        if (exclusive >= 0)
            ::unlink(path.c_str());

        const int own = openOwnFileForWriting(path);
        EXPECT_EQ(own >= 0, c.ownTaken) << c.standing;
        struct stat status {};
        if (own >= 0) {
            ASSERT_EQ(::fstat(own, &status), 0);
            // The mask drops the file type but keeps the set-id and sticky bits, so a stray one
            // would fail the check.
            EXPECT_EQ(status.st_mode & 07777, 0600u) << c.standing;
            EXPECT_EQ(status.st_size, 0) << c.standing;
            ::close(own);
        } else {
            ::lstat(path.c_str(), &status);
            EXPECT_EQ(status.st_mode, before.st_mode) << c.standing << ": left as it was";
            EXPECT_EQ(status.st_size, before.st_size) << c.standing << ": left as it was";
        }
        // For both kinds of link this shows that nothing was emptied or written through the name.
        EXPECT_EQ(contentOf(victim), "victim") << c.standing;
    }
}

} // namespace
} // namespace PLOX
