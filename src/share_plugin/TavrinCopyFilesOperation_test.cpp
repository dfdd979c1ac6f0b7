/*
 * Runs the copy operations on real files in a scratch folder and checks the callbacks as well as
 * what ends up on disk. A small helper records every callback of one run, so tests can compare
 * whole sequences. The later tests look at permissions and at links planted where a folder or a
 * copy should go.
 */
#include "ScratchFolder.h"
#include "TavrinCopyFilesOperation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace VorleskTavrin;

namespace {
// Completions are kept as a list so that a second call, or none, would show up as a difference.
struct Report {
    QList<std::tuple<qint64, qint64, double>> progress;
    QList<bool> completions;
};

Report copy(const QList<QUrl>& files, const QString& directory)
{
    Report report;
    // New for each run, since the operation keeps adding to its counters.
    TavrinCopyFilesOperation operation;
    operation.copyFiles(
        files, directory,
        [&report](qint64 total, qint64 done, double fraction) { report.progress.append({total, done, fraction}); },
        [&report](bool copied) { report.completions.append(copied); });
    // Complete by now, because copyFiles calls its handlers before it returns.
    return report;
}
} // namespace

TEST(TavrinCopyFilesOperation, ProgressPerFileThenOneCompletion)
{
    ScratchFolder scratch;
    const QUrl ten = QUrl::fromLocalFile(scratch.write(QStringLiteral("in/talk.mp4"), QByteArray(10, 'a')));
    // Has no suffix, which covers the branch that adds no dot to the copy's name.
    const QUrl thirty = QUrl::fromLocalFile(scratch.write(QStringLiteral("in/notes"), QByteArray(30, 'b')));
    const QString out = scratch.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const Report report = copy({ten, thirty}, out);
    // The total of 40 is known from the first report on; 10 of 40 is 0.25.
    EXPECT_EQ(report.progress, (QList<std::tuple<qint64, qint64, double>>{{40, 10, 0.25}, {40, 40, 1.0}}));
    EXPECT_EQ(report.completions, QList<bool>{true});
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/talk-copy.mp4")).size(), 10);
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/notes-copy")).size(), 30);
    // The source's name already ends in -copy, and this run writes talk-copy-copy.mp4 beside it.
    EXPECT_EQ(copy({QUrl::fromLocalFile(out + QStringLiteral("/talk-copy.mp4"))}, out).completions, QList<bool>{true})
        << "a file that already is its copy counts as copied";
}

TEST(TavrinCopyFilesOperation, StopsAtTheFirstFileThatCannotBeCopied)
{
    ScratchFolder scratch;
    const QUrl empty = QUrl::fromLocalFile(scratch.write(QStringLiteral("in/empty.png"), ""));
    const QUrl missing = QUrl::fromLocalFile(scratch.filePath(QStringLiteral("in/missing.mp4")));
    const QUrl good = QUrl::fromLocalFile(scratch.write(QStringLiteral("in/good.mp4"), "data"));
    const QString out = scratch.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // The empty file has size 0 and fails first, so the other two are never tried.
    const Report report = copy({empty, missing, good}, out);
    EXPECT_EQ(report.completions, QList<bool>{false});
    // The good file comes last; finding its copy would mean the run went on after a failure.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/good-copy.mp4")));
}

TEST(TavrinCopyFilesOperation, CopiesGoToTheUsersOwnPrivateFolder)
{
    ScratchFolder scratch;
    const std::optional<QString> folder = TavrinCopyFilesOperation::privateCopyDirectory();
    ASSERT_TRUE(folder);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // A link planted where the folder should be is not followed.
    QDir(*folder).removeRecursively();
    // The link leads to a real folder of the user's, so only a check that does not follow links
    // can refuse it.
    ASSERT_TRUE(QFile::link(scratch.path(), *folder));
    EXPECT_FALSE(TavrinCopyFilesOperation::privateCopyDirectory());
}

// A copy is a new file of the user's alone, whatever the source's mode; a
// name already taken is neither removed nor written through, link or not.
TEST(TavrinCopyFilesOperation, ACopyIsANewFileOfTheUsersAlone)
{
    ScratchFolder scratch;
    const QString movie = scratch.write(QStringLiteral("in/talk.mp4"), "movie");
    ::chmod(QFile::encodeName(movie).constData(), 0644);
    // Two folders for the same movie: the first takes a normal copy, the second gets a planted
    // link.
    const std::optional<QString> first = TavrinCopyFilesOperation::shareCopyDirectory();
    const std::optional<QString> second = TavrinCopyFilesOperation::shareCopyDirectory();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(copy({QUrl::fromLocalFile(movie)}, *first).completions, QList<bool>{true});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(*first + QStringLiteral("/talk-copy.mp4")).constData(), &status), 0);
    // The source is 0644, so 0600 shows that its mode was not carried over.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(*second).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    const QString planted = scratch.write(QStringLiteral("elsewhere/planted"), "planted");
    // Takes the very name the copy would get, pointing at a file that must survive.
    ASSERT_TRUE(QFile::link(planted, *second + QStringLiteral("/talk-copy.mp4")));
    EXPECT_EQ(copy({QUrl::fromLocalFile(movie)}, *second).completions, QList<bool>{false});
    QFile file(planted);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Neither replaced nor emptied through the link.
    EXPECT_EQ(file.readAll(), "planted");
    // The link itself is still there too, so the failed copy did not remove it to make room.
    EXPECT_EQ(QFileInfo(*second + QStringLiteral("/talk-copy.mp4")).symLinkTarget(), planted);
}
