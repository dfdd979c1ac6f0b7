/*
 * Runs CFile against real files in a scratch folder. The TestMovies helpers write and read the
 * same files independently, so the tests compare what is on disk with what CFile reports.
 */
#include "CFile.h"

#include "TestMovies.h"

#include <gtest/gtest.h>

namespace {

using namespace TestMovies;

CString pathOf(const std::filesystem::path& path)
{
    return CString(path.c_str());
}

TEST(CFile, OpenCreatesAMissingFileButNotAMissingFolder)
{
    ScratchFolder folder;
    CFile file;
    EXPECT_TRUE(file.Open(pathOf(folder / "new.bin"), CFile::kReadWrite));
    EXPECT_TRUE(std::filesystem::exists(folder / "new.bin"));
    EXPECT_EQ(file.GetLength(), 0);
    // O_CREAT makes the file but no folder above it.
    EXPECT_FALSE(file.Open(pathOf(folder / "missing" / "new.bin"), CFile::kReadWrite));
}

TEST(CFile, WritingIntoAnExistingFileKeepsItsTail)
{
    ScratchFolder folder;
    Bytes content(100);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i);
    write(folder / "file.bin", content);
    {
        CFile file;
        // Only bits 0x1 and 0x2 are looked at, so 0x1001 opens for writing only. The inner scope
        // closes the file before its content is read back.
        ASSERT_TRUE(file.Open(pathOf(folder / "file.bin"), 0x1001));
        EXPECT_EQ(file.Write("0123456789", 10), 0);
    }
    Bytes expected = content;
    std::copy_n("0123456789", 10, expected.begin());
    EXPECT_EQ(read(folder / "file.bin"), expected);
}

TEST(CFile, SeekReadAndPosition)
{
    ScratchFolder folder;
    write(folder / "file.bin", Bytes(100, 7));
    CFile file;
    ASSERT_TRUE(file.Open(pathOf(folder / "file.bin"), CFile::kReadWrite));
    EXPECT_EQ(file.Seek(-4, CFile::end), 96);
    uint8_t buffer[10];
    // From position 96 of 100 only 4 bytes are left, so the read comes back short.
    EXPECT_EQ(file.Read(buffer, 10), 4u);
    EXPECT_EQ(file.Seek(10, CFile::begin), 10);
    EXPECT_EQ(file.Seek(5, CFile::current), 15);
    // 7 is no known origin and -200 from 15 would land before the start: both return 0 and leave
    // the position at 15.
    EXPECT_EQ(file.Seek(5, 7), 0);
    EXPECT_EQ(file.GetPosition(), 15);
    EXPECT_EQ(file.Seek(-200, CFile::current), 0);
    EXPECT_EQ(file.GetPosition(), 15);
    file.Close();
    EXPECT_EQ(file.Read(buffer, 10), 0u);
}

} // namespace
