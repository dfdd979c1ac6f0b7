/*
 * Recovers one crashed recording with its backup index left whole, cut, emptied, missing or
 * replaced, and checks the result and the progress reports. The crash is staged once for the
 * suite; each case copies the movie into a folder of its own and writes the index that its
 * function returns, so no case sees another's changes.
 */
#include "PLOXRecoveryBridge.h"

#include "BackupIndexDump.h"
#include "CrashedRecording.h"
#include "MediaProbe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<char>;

struct Folder {
    std::string file(const std::string& name) const { return (dir.path() + '/').toStdString() + name; }
    QTemporaryDir dir;
};

Bytes fileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the bridge opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

struct BridgeCase {
    const char* name;
    // The crashed index as the case leaves it; nothing for a missing index.
    std::function<std::optional<Bytes>(const Bytes&)> index;
    bool recovered;
};

class PLOXRecoveryBridgeTest : public ::testing::TestWithParam<BridgeCase> {
protected:
    static void SetUpTestSuite()
    {
        // Must exist before the first case runs, since the test body and the index functions read
        // the crashed files through it.
        s_crash = new Folder;
        ploxtesting::runThenCrash(ploxtesting::recordASecondOfScreen, s_crash->file("temp_3.mp4"));
    }
    static void TearDownTestSuite()
    {
        delete s_crash;
        s_crash = nullptr;
    }
public:
    // Public because the functions in the table of cases, which stand outside the class, call it.
    static std::string crashedIndex() { return s_crash->file("temp_3.mp4.bif"); }

protected:
    static Folder* s_crash;
    Folder m_scratch;
};

Folder* PLOXRecoveryBridgeTest::s_crash = nullptr;

} // namespace

TEST_P(PLOXRecoveryBridgeTest, ProgressEndsAtExactlyOne)
{
    const std::string data = m_scratch.file("temp_3.mp4");
    const std::string bif = data + ".bif";
    const std::string output = m_scratch.file("temp_3.recovered.mp4");
    std::filesystem::copy_file(s_crash->file("temp_3.mp4"), data);
    // No value leaves the index file out altogether, unlike an empty value, which writes a file of
    // zero bytes.
    if (const auto index = GetParam().index(fileBytes(crashedIndex())))
        writeBytes(bif, *index);
    std::vector<double> fractions;
    const bool recovered = PLOXRecoveryBridge::recoverWithDataURL(QString::fromStdString(data), QString::fromStdString(bif),
                                                                  QString::fromStdString(output),
                                                                  [&fractions](double f) { fractions.push_back(f); });
    EXPECT_EQ(recovered, GetParam().recovered);
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    // The bridge adds a closing 1 only when the recoverer has not ended on it, so a second one
    // would be a repeated report.
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0), 1);
    if (recovered) {
        EXPECT_EQ(ploxtesting::MediaProbe::probeErrors(output), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, PLOXRecoveryBridgeTest,
    ::testing::Values(
        BridgeCase{"WholeIndex", [](const Bytes& index) { return std::optional(index); }, true},
        BridgeCase{"CutInsideTheLastRecordsTag",
                   [](const Bytes& index) {
                       // The last record starts at the index size less that record's size; with
                       // 1000 bytes and a last record of 40 it starts at 960, and 962 bytes are
                       // kept, which ends two bytes into the tag.
                       const auto dump = ploxtesting::BackupIndexDump::read(PLOXRecoveryBridgeTest::crashedIndex());
                       const auto lastRecord = index.size() - dump.records.back().bytes.size();
                       return std::optional(Bytes(index.begin(), index.begin() + std::ptrdiff_t(lastRecord) + 2));
                   },
                   true},
        BridgeCase{"EmptyIndex", [](const Bytes&) { return std::optional(Bytes()); }, false},
        BridgeCase{"MissingIndex", [](const Bytes&) { return std::optional<Bytes>(); }, false},
        BridgeCase{"UnknownTag",
                   [](const Bytes&) { return std::optional(Bytes{'Z', 'Z', 'Z', 'Z', 0, 0, 0, 0}); },
                   false}),
    [](const ::testing::TestParamInfo<BridgeCase>& info) { return std::string(info.param.name); });
