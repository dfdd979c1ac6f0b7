/*
 * Follows one file through the cache: unknown, pending, answered, then reused or retested by
 * verdictOf. A counter shared by both test functions shows when a real test ran, as opposed to an
 * answer from the stored verdicts.
 */
#include "CodecVerdictCache.h"

#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>

namespace {

// A drag tests each file once; the drop reuses the answer until the file changes.
TEST(CodecVerdictCache, AnswersFromTheCacheUntilTheFileChanges)
{
    testApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath("lecture.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first");
    file.close();
    // Atomic because the worker increments it while this thread may read it.
    std::atomic<int> tests{0};
    CodecVerdictCache cache([&tests](const QString&) {
        ++tests;
        return true;
    });

    EXPECT_EQ(cache.invalidCodec(path), std::nullopt) << "never tested";
    cache.probe({path, path});
    EXPECT_EQ(cache.invalidCodec(path), std::nullopt) << "under way";
    ASSERT_TRUE(processEventsUntil([&] { return cache.invalidCodec(path).has_value(); }));
    EXPECT_EQ(cache.invalidCodec(path), true);
    EXPECT_EQ(tests, 1) << "one test for a file dragged twice";

    const CodecVerdictCache::Verdicts known = cache.verdicts();
    // Answers the opposite of the cache's own test, so the result shows whether it came from known
    // or from a fresh call.
    const auto test = [&tests](const QString&) {
        ++tests;
        return false;
    };
    EXPECT_TRUE(CodecVerdictCache::verdictOf(path, known, test).invalidCodec);
    EXPECT_EQ(tests, 1) << "an unchanged file is not tested again";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("second");
    // Verdicts are matched by time, not content, and two quick writes could share one time; hence
    // the added five seconds.
    file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_FALSE(CodecVerdictCache::verdictOf(path, known, test).invalidCodec);
    EXPECT_EQ(tests, 2) << "a changed file is";
}

} // namespace
