/*
 * Exercises presentations and the file classes they hold, from pure list bookkeeping to real
 * copying and deleting. The bookkeeping tests use paths where nothing needs to exist, while the
 * disk tests build their inputs in a ScratchFolder and compare what is left there afterwards. Two
 * tests reach beyond their own objects: one lowers the file-size limit of the whole process for
 * the length of a single copy, and one listens on the shared notification center. Both put things
 * back before checking their results.
 */
#include "FilePaths.h"
#include "NotificationCenter.h"
#include "ScratchFolder.h"
#include "TavrinPresentation.h"
#include "TavrinVideoFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/resource.h>

namespace {

// The default path serves tests that look at type and sequence alone and never need the file on
// disk.
TavrinFilePtr fileOf(TavrinFileType type, quint64 sequence, const QString& path = QStringLiteral("/nowhere/f"))
{
    return TavrinFile::create(path, type, sequence);
}

// Reduces a list to comparable pairs, so one equality check covers content, order and length at
// once and a failure shows the whole sequence.
std::vector<std::pair<TavrinFileType, quint64>> typesAndSequences(const TavrinFileList& files)
{
    std::vector<std::pair<TavrinFileType, quint64>> result;
    for (const TavrinFilePtr& file : files)
        result.emplace_back(file->type(), file->sequence());
    return result;
}

} // namespace

TEST(TavrinPresentation, EmptyPresentationHasNothingCurrentAndNoSize)
{
    TavrinPresentation presentation;
    EXPECT_EQ(presentation.currentSequence(), 0u);
    EXPECT_EQ(presentation.currentScreenFile(), nullptr);
    EXPECT_EQ(presentation.previousScreenFile(), nullptr);
    EXPECT_EQ(presentation.currentCameraFile(), nullptr);
    EXPECT_EQ(presentation.currentTocFile(), nullptr);
    EXPECT_TRUE(presentation.filesToUpload().empty());
    EXPECT_EQ(presentation.durationInMilliseconds(), 0u);
    EXPECT_EQ(presentation.sizeOfAllFiles(), 0u);
    EXPECT_EQ(presentation.maxResolution(), QSizeF(0, 0));
    // There is no file that could be missing, so the empty list passes.
    EXPECT_TRUE(presentation.allFilesExistOnDisk());
    EXPECT_EQ(presentation.diagnostics(), QStringLiteral(""));
    // Nullness has its own check because Qt's comparison treats null and empty strings as equal.
    EXPECT_FALSE(presentation.diagnostics().isNull());
    EXPECT_TRUE(presentation.title().isNull());
    // The temporary on the right is a second fresh presentation; equal identifiers would mean that
    // they are not drawn anew at construction.
    EXPECT_NE(presentation.presentationUniqueId(), TavrinPresentation().presentationUniqueId());
}

TEST(TavrinPresentation, CurrentAndPreviousFollowTheLargestSequence)
{
    TavrinPresentation presentation;
    presentation.addFile(fileOf(TavrinFileTypeScreen, 0));
    // Sequence 0 has no predecessor. Subtracting 1 from it in an unsigned type would wrap to a
    // huge number, so this edge needs its own check.
    EXPECT_EQ(presentation.previousScreenFile(), nullptr);

    const TavrinFilePtr screen1 = fileOf(TavrinFileTypeScreen, 1);
    const TavrinFilePtr screen2 = fileOf(TavrinFileTypeScreen, 2);
    // Sequence 2 goes in before 1, so an implementation that took the last file added as current
    // would answer screen1 and fail below.
    presentation.addFile(screen2);
    presentation.addFile(screen1);
    presentation.addFile(fileOf(TavrinFileTypeThumbnail, 0));
    EXPECT_EQ(presentation.currentSequence(), 2u);
    EXPECT_EQ(presentation.currentScreenFile(), screen2);
    EXPECT_EQ(presentation.previousScreenFile(), screen1);
    // The current sequence is 2, but no camera file exists at all, so the answer is null rather
    // than a file of another type.
    EXPECT_EQ(presentation.currentCameraFile(), nullptr);
}

// The files go in with types mixed and screen 1 ahead of screen 0, so neither grouping nor order
// can come from the order of adding.
TEST(TavrinPresentation, FilesToUploadAreGroupedByTypeThenSequence)
{
    TavrinPresentation presentation;
    presentation.addFile(fileOf(TavrinFileTypeImage, 0));
    presentation.addFile(fileOf(TavrinFileTypeScreen, 1));
    presentation.addFile(fileOf(TavrinFileTypeCamera, 1));
    presentation.addFile(fileOf(TavrinFileTypeThumbnail, 0));
    presentation.addFile(fileOf(TavrinFileTypeSystemAudio, 0));
    presentation.addFile(fileOf(TavrinFileTypeScreen, 0));
    presentation.addFile(fileOf(TavrinFileTypeTableOfContents, 0));

    using Pairs = std::vector<std::pair<TavrinFileType, quint64>>;
    EXPECT_EQ(typesAndSequences(presentation.screenFiles()),
              (Pairs{{TavrinFileTypeScreen, 0}, {TavrinFileTypeScreen, 1}}));
    // Seven files went in and six come out: the thumbnail is not handed to the uploader. Within a
    // type the sequence ascends, and a type need not start at 0, as the camera file shows.
    EXPECT_EQ(typesAndSequences(presentation.filesToUpload()),
              (Pairs{{TavrinFileTypeScreen, 0},
                     {TavrinFileTypeScreen, 1},
                     {TavrinFileTypeTableOfContents, 0},
                     {TavrinFileTypeCamera, 1},
                     {TavrinFileTypeSystemAudio, 0},
                     {TavrinFileTypeImage, 0}}));
    EXPECT_EQ(presentation.fileCountByType(TavrinFileTypeScreen), 2u);
    // The thumbnail is still in the list and can be found, although the upload list above leaves
    // it out.
    EXPECT_NE(presentation.thumbnailFile(), nullptr);
}

TEST(TavrinPresentation, SameTypeAndSequenceAnswersTheFileAddedLast)
{
    TavrinPresentation presentation;
    const TavrinFilePtr first = fileOf(TavrinFileTypeScreen, 3);
    const TavrinFilePtr second = fileOf(TavrinFileTypeScreen, 3);
    presentation.addFile(first);
    presentation.addFile(second);
    EXPECT_EQ(presentation.fileForType(TavrinFileTypeScreen, 3), second);
    // The second file does not replace the first. Both stay in the list, and files with equal
    // sequences keep their order of adding.
    EXPECT_EQ(presentation.filesForType(TavrinFileTypeScreen).front(), first);

    const TavrinFilePtr moved = fileOf(TavrinFileTypeTableOfContents, 0);
    // The file was created with sequence 0; the 7 given here must win and be stored in the file.
    presentation.insertFile(moved, 7);
    EXPECT_EQ(moved->sequence(), 7u);
    presentation.removeFile(moved);
    // While the moved file was listed the largest sequence was 7. With it gone the answer falls
    // back to 3, so the value has to follow removals as well as additions.
    EXPECT_EQ(presentation.currentSequence(), 3u);
}

TEST(TavrinPresentation, TrimmedDurationIsInWholeSeconds)
{
    struct Case {
        quint64 start, end;
        double seconds;
    };
    // 1500 to 4999 is 3499 ms and gives 3, while 999 ms gives 0, so nothing is rounded up. In the
    // last case the end lies before the start: an unsigned difference would wrap to an enormous
    // length, and 0 is expected instead.
    for (const Case& c : {Case{1500, 4999, 3.0}, Case{0, 999, 0.0}, Case{0, 60000, 60.0}, Case{5000, 1000, 0.0}}) {
        TavrinPresentation presentation;
        presentation.setStartTrimTime(c.start);
        presentation.setEndTrimTime(c.end);
        // Exact comparison of doubles is sound here because whole seconds of this size are
        // represented without error.
        EXPECT_EQ(presentation.durationInSecondsWithTrimming(), c.seconds) << c.start << ".." << c.end;
    }
}

// A factory answers null for a type its class does not accept. In this table no type is accepted
// by both classes, and the table of contents and the thumbnail are accepted by neither.
TEST(TavrinFile, FactoriesMakeOnlyTheTypesTheirClassAccepts)
{
    struct Case {
        TavrinFileType type;
        bool media, video;
    };
    for (const Case& c : {Case{TavrinFileTypeScreen, false, true}, Case{TavrinFileTypeCamera, false, true},
                          Case{TavrinFileTypeImage, false, true}, Case{TavrinFileTypeSystemAudio, true, false},
                          Case{TavrinFileTypeTableOfContents, false, false}, Case{TavrinFileTypeThumbnail, false, false}}) {
        // Nothing needs to exist at this path: a missing file does not by itself make the result
        // null, so the outcome depends on the type.
        EXPECT_EQ(TavrinMediaFile::create(QStringLiteral("/x"), c.type, 0) != nullptr, c.media) << c.type;
        EXPECT_EQ(TavrinVideoFile::create(QStringLiteral("/x"), c.type, 0, QSizeF(1, 1), 5) != nullptr, c.video)
            << c.type;
    }
}

TEST(TavrinVideoFile, ReadsDurationAndSizeFromTheMovieUnlessGiven)
{
    ScratchFolder scratch;
    const QString movie = scratch.filePath(QStringLiteral("movie.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 2));

    const TavrinVideoFilePtr read = TavrinVideoFile::create(movie, TavrinFileTypeScreen, 0);
    // The length of an encoded movie need not land on exactly 2000 ms, hence the tolerance of 100
    // ms. The frame size has no such slack and is compared exactly.
    EXPECT_NEAR(double(read->durationInMilliseconds()), 2000.0, 100.0);
    EXPECT_EQ(read->resolution(), QSizeF(320, 240));

    // The values passed in differ from those of the movie in both size and length, so a factory
    // that read the file anyway would be noticed.
    const TavrinVideoFilePtr given = TavrinVideoFile::create(movie, TavrinFileTypeScreen, 4, QSizeF(1280, 720), 60000);
    EXPECT_EQ(given->resolution(), QSizeF(1280, 720));
    EXPECT_EQ(given->durationInMilliseconds(), 60000u);

    // A copy is made from path, type and sequence alone: the movie decides again.
    const auto copied = std::dynamic_pointer_cast<TavrinVideoFile>(given->copy());
    // A failed cast gives null, and the lines below dereference the pointer, so the test has to
    // stop here.
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->sequence(), 4u);
    EXPECT_NEAR(double(copied->durationInMilliseconds()), 2000.0, 100.0);
    EXPECT_EQ(copied->resolution(), QSizeF(320, 240));

    TavrinPresentation presentation;
    presentation.addFile(read);
    presentation.addFile(TavrinVideoFile::create(movie, TavrinFileTypeImage, 0, QSizeF(100, 900), 0));
    // The width comes from the screen file (320 against 100) and the height from the image (900
    // against 240).
    EXPECT_EQ(presentation.maxResolution(), QSizeF(320, 900));
    // The image was created with a duration of 0, so the total stays that of the screen file.
    EXPECT_EQ(presentation.durationInMilliseconds(), read->durationInMilliseconds());
}

TEST(TavrinVideoFile, MissingForeignOrIndirectMovieHasNoDurationOrSize)
{
    ScratchFolder scratch;
    // The name ends like a movie but the content is plain text, so the extension alone must not
    // yield a duration or size.
    const QString foreign = scratch.write(QStringLiteral("notes.mp4"), "not a movie at all");
    // Lists that would make the reader open other files or addresses.
    const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere/real.mp4"));
    // The target of the list is a real, readable movie. Had the reader followed the reference, it
    // would report 320x240 and about a second instead of zeros.
    ASSERT_TRUE(ScratchFolder::makeMovie(elsewhere, 320, 240, 1));
    const QString concatenation = scratch.write(QStringLiteral("concat.mp4"), "ffconcat version 1.0\nfile '" + elsewhere.toUtf8() + "'\n");
    // The playlist claims a ten-second entry, so a reader that believed its text could report a
    // length without opening anything else.
    const QString playlist = scratch.write(QStringLiteral("playlist.mp4"), "#EXTM3U\n#EXTINF:10,\nhttp://127.0.0.1:9/x.ts\n");
    for (const QString& path : {scratch.filePath(QStringLiteral("absent.mp4")), foreign, QString(), concatenation, playlist}) {
        // Creation still succeeds for an unreadable file. Callers see the failure as zero duration
        // and zero size, not as a null pointer.
        const TavrinVideoFilePtr file = TavrinVideoFile::create(path, TavrinFileTypeCamera, 0);
        EXPECT_EQ(file->durationInMilliseconds(), 0u);
        EXPECT_EQ(file->resolution(), QSizeF(0, 0));
    }
}

TEST(TavrinFile, CopyPlacesAUniqueCopyAndReportsProgress)
{
    ScratchFolder scratch;
    QByteArray bytes(3 << 20, 0);
    // The pattern repeats every 1280 bytes, as 1280 * 7 / 5 is 1792, or 7 * 256. That is not a
    // power of two, so blocks of a power-of-two size that were swapped or written twice would show
    // up in the comparison.
    for (qsizetype at = 0; at < bytes.size(); ++at)
        bytes[at] = char(at * 7 / 5);
    const QString source = scratch.write(QStringLiteral("in/clip.mp4"), bytes);
    const TavrinFilePtr file = TavrinFile::create(source, TavrinFileTypeScreen, 2);
    // Starts outside the range of a percentage, so the final 100 must have come from a report.
    double lastPercent = -1;
    std::atomic<int> reports = 0;
    // None of these nested folders exists yet; the copy has to create the whole chain.
    const QString folder = scratch.filePath(QStringLiteral("made/on/demand"));

    // The handler captures locals by reference, and the checks after the call read them.
    ASSERT_TRUE(file->copyTo(folder, [&](double percent, double total, double copied) {
        lastPercent = percent;
        EXPECT_EQ(total, double(3 << 20));
        EXPECT_LE(copied, total);
        ++reports;
    }));
    EXPECT_GE(reports, 1);
    EXPECT_EQ(lastPercent, 100.0);
    // After success the file object points at the copy, which has a generated name in the target
    // folder and keeps the extension of its source.
    EXPECT_TRUE(file->path().startsWith(folder + QStringLiteral("/temp_")));
    EXPECT_TRUE(file->path().endsWith(QStringLiteral(".mp4")));
    QFile copy(file->path());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two arrays of 3 MiB each.
    EXPECT_TRUE(copy.readAll() == bytes);
    // The source has to survive, since this is a copy and not a move.
    EXPECT_TRUE(QFileInfo::exists(source));
}

// A copy cut short (here by the file-size limit, as by a full disk) fails and
// leaves no part of itself under the name it had reserved.
TEST(TavrinFile, ACopyThatCannotBeFinishedLeavesNothing)
{
    ScratchFolder scratch;
    const QString source = scratch.write(QStringLiteral("clip.mp4"), QByteArray(1 << 20, 'x'));
    const QString folder = scratch.filePath(QStringLiteral("out"));
    // Made in advance, so the failure does not depend on creating the folder, and the final
    // emptiness check looks at a real one.
    ASSERT_TRUE(QDir().mkpath(folder));
    const TavrinFilePtr file = TavrinFile::create(source, TavrinFileTypeScreen, 0);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the copy can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the present limits and lowers the soft one alone. The hard limit stays as it
    // was, so the soft one can be raised again afterwards.
    rlimit small = before;
    // 64 KiB against a source of 1 MiB: the copy can begin but cannot finish.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept instead of being checked at once, so the limit and the signal handler are
    // restored before a failing expectation could end the test or write its output.
    const bool copied = file->copyTo(folder);
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Put back after the limit, not before it; otherwise a write in between could kill the
    // process.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(copied);
    // The path moves to the copy on success alone, so after a failure the file object still names
    // usable data.
    EXPECT_EQ(file->path(), source);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(TavrinFile, CopyPostsItsProgressToTheDefaultCenterWithoutAHandler)
{
    ScratchFolder scratch;
    const TavrinFilePtr file =
        TavrinFile::create(scratch.write(QStringLiteral("clip.mp4"), QByteArray(5000, 'x')), TavrinFileTypeScreen, 0);
    // The observer is connected without a context object, so Qt runs it in whichever thread emits
    // the signal. The lock keeps appends from different threads apart.
    std::mutex mutex;
    QList<QVariant> progress;
    const QMetaObject::Connection observer = QObject::connect(
        &NotificationCenter::defaultCenter(), &NotificationCenter::notification,
        [&](const QString& name, const QVariant& userInfo) {
            std::scoped_lock lock(mutex);
            // The default center is shared, so notifications under other names may arrive here and
            // have to be skipped.
            if (name == QStringLiteral("copyFileProgress"))
                progress.append(userInfo.toMap().value(QStringLiteral("copyProgress")));
        });
    ASSERT_TRUE(file->copyTo(scratch.filePath(QStringLiteral("out"))));
    // The observer refers to locals of this test, so it is disconnected before they go out of
    // scope and before the list is read without the lock.
    QObject::disconnect(observer);
    // Has to stop the test on failure, because last() must not be called on an empty list.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().toDouble(), 100.0);
}

TEST(TavrinFile, CopyOfAnEmptyOrMissingSourceOrIntoNoFolderFailsAndKeepsThePath)
{
    ScratchFolder scratch;
    const TavrinFilePtr movie = TavrinFile::create(scratch.write(QStringLiteral("m.mp4"), "m"), TavrinFileTypeScreen, 0);
    // Without a target folder the copy is refused, even though the source is present and has
    // content.
    EXPECT_FALSE(movie->copyTo(QString()));
    EXPECT_EQ(movie->path(), scratch.filePath(QStringLiteral("m.mp4")));
    const QString folder = scratch.filePath(QStringLiteral("out"));
    // An existing source of zero bytes is refused just like a missing one, so an empty result is
    // never taken for a finished copy.
    for (const QString& source : {scratch.write(QStringLiteral("empty.xml"), ""), scratch.filePath(QStringLiteral("gone"))}) {
        const TavrinFilePtr file = TavrinFile::create(source, TavrinFileTypeTableOfContents, 0);
        EXPECT_FALSE(file->copyTo(folder));
        EXPECT_EQ(file->path(), source);
    }
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(TavrinPresentation, CopyFilesStopsAtTheFirstFailure)
{
    ScratchFolder scratch;
    TavrinPresentation presentation;
    // The order matters: a good file, then a missing one, then another good one, so the state on
    // both sides of the failure can be checked.
    presentation.addFile(TavrinFile::create(scratch.write(QStringLiteral("a.xml"), "a"), TavrinFileTypeTableOfContents));
    presentation.addFile(TavrinFile::create(scratch.filePath(QStringLiteral("missing.mp4")), TavrinFileTypeScreen));
    presentation.addFile(TavrinFile::create(scratch.write(QStringLiteral("c.png"), "c"), TavrinFileTypeThumbnail));
    const QString folder = scratch.filePath(QStringLiteral("copies"));

    EXPECT_FALSE(presentation.copyFilesTo(folder));
    // Files copied before the failure are not rolled back; this one already points at its copy. A
    // caller that needs the old paths has to work on a duplicate of the presentation.
    EXPECT_TRUE(presentation.files()[0]->path().startsWith(folder));
    EXPECT_EQ(presentation.files()[2]->path(), scratch.filePath(QStringLiteral("c.png")));
    // One file, the first copy: the failed one leaves no remnant and the third was never started.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    // With no files there is nothing that can fail, so this counts as success.
    EXPECT_TRUE(TavrinPresentation().copyFilesTo(folder));
}

TEST(TavrinPresentation, CopyKeepsIdentityAndFieldsButNotBackUps)
{
    // The factory sets four of the fields; the rest go through their setters, with values that
    // differ from the defaults so that a forgotten field shows.
    TavrinPresentationPtr original = TavrinPresentation::tavrinPresentationWithTitle(
        QStringLiteral("Title"), QStringLiteral("About"), QStringLiteral("7"), QStringLiteral("Ada"));
    original->setFolderHash(QStringLiteral("abc"));
    original->setCaptionOption(1);
    original->setStartTime(QDateTime::fromSecsSinceEpoch(1700000000));
    original->setStartTrimTime(10);
    original->setEndTrimTime(20);
    original->setIsBatchUpload(true);
    original->setFileName(QStringLiteral("/source.mov"));
    original->setDiagnostics(QStringLiteral("diag"));
    // Sequence 1 rather than 0, so that a copied file which lost its number would be noticed.
    original->addFile(fileOf(TavrinFileTypeTableOfContents, 1));
    original->setCurrentScreenRecordingBackUp(fileOf(TavrinFileTypeBackupIndex, 0));

    const TavrinPresentationPtr copy = original->copy();
    EXPECT_EQ(copy->presentationUniqueId(), original->presentationUniqueId());
    EXPECT_EQ(copy->title(), QStringLiteral("Title"));
    EXPECT_EQ(copy->presentationDescription(), QStringLiteral("About"));
    EXPECT_EQ(copy->profileId(), QStringLiteral("7"));
    EXPECT_EQ(copy->presenterName(), QStringLiteral("Ada"));
    EXPECT_EQ(copy->folderHash(), QStringLiteral("abc"));
    EXPECT_EQ(copy->captionOption(), 1);
    EXPECT_EQ(copy->startTime(), original->startTime());
    EXPECT_EQ(copy->startTrimTime(), 10u);
    EXPECT_EQ(copy->endTrimTime(), 20u);
    EXPECT_TRUE(copy->isBatchUpload());
    EXPECT_EQ(copy->fileName(), QStringLiteral("/source.mov"));
    EXPECT_EQ(copy->diagnostics(), QStringLiteral("diag"));
    ASSERT_EQ(copy->files().size(), 1u);
    // Different objects, so pointing the copy's files at new paths cannot disturb the original.
    EXPECT_NE(copy->files()[0], original->files()[0]);
    EXPECT_EQ(copy->files()[0]->sequence(), 1u);
    // The original still has a backup set at this point, so null shows that the reference was left
    // behind.
    EXPECT_EQ(copy->currentScreenRecordingBackUp(), nullptr);
}

// The session file goes only when asked and only with a real recording: a
// test recording's files are its own, the session file is not.
TEST(TavrinPresentation, DeletingEverythingRemovesFilesBackUpsAndOptionallyTheSession)
{
    // Covers the four combinations of the two flags; in the second row alone, with the session
    // requested and the recording not a test, is the session file expected to go.
    const struct {
        bool includingSession;
        bool test;
        bool sessionRemoved;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const auto& [includingSession, test, sessionRemoved] : cases) {
        SCOPED_TRACE(testing::Message() << "including session " << includingSession << ", test " << test);
        // Made anew for each row, so files deleted or left over in one case cannot influence the
        // next.
        ScratchFolder scratch;
        const QString session = FilePaths::recordingSessionUrl()->toLocalFile();
        // The file name passed to write() is relative to the scratch folder, so its path and the
        // following slash are cut off: with a folder /tmp/s and a session /tmp/s/a/b, mid(7)
        // leaves a/b. This depends on the session location lying below the scratch folder.
        scratch.write(QFileInfo(session).absoluteFilePath().mid(scratch.path().size() + 1), "<plist/>");
        TavrinPresentation presentation;
        presentation.setIsTest(test);
        const QString movie = scratch.write(QStringLiteral("m.mp4"), "m");
        const QString backUp = scratch.write(QStringLiteral("m.mp4.bif"), "b");
        presentation.addFile(TavrinFile::create(movie, TavrinFileTypeScreen, 0));
        presentation.addFile(TavrinFile::create(scratch.filePath(QStringLiteral("never-written.xml")),
                                                TavrinFileTypeTableOfContents, 0));
        presentation.setCurrentScreenRecordingBackUp(TavrinFile::create(backUp, TavrinFileTypeBackupIndex));
        EXPECT_FALSE(presentation.allFilesExistOnDisk());
        // The movie contributes its single byte and the unwritten file nothing. The backup also
        // holds one byte, but it is not in the file list and so is not counted.
        EXPECT_EQ(presentation.sizeOfAllFiles(), 1u);

        // One listed file does not exist on disk, and that must not keep the others from being
        // deleted.
        presentation.deleteAllFilesFromDiskIncludingRecordingSession(includingSession);
        EXPECT_FALSE(presentation.hasFiles());
        EXPECT_FALSE(QFileInfo::exists(movie));
        EXPECT_FALSE(QFileInfo::exists(backUp));
        // The reference is dropped together with the file, so no later call works with a path that
        // is gone.
        EXPECT_EQ(presentation.currentScreenRecordingBackUp(), nullptr);
        EXPECT_EQ(QFileInfo::exists(session), !sessionRemoved);
    }
}

TEST(TavrinPresentation, DeletingTheCurrentSegmentLeavesEarlierOnes)
{
    ScratchFolder scratch;
    TavrinPresentation presentation;
    for (quint64 sequence : {0, 1}) {
        for (TavrinFileType type : {TavrinFileTypeScreen, TavrinFileTypeTableOfContents, TavrinFileTypeCamera}) {
            // Names consist of the type's number, a dash and the sequence, so the 0-1 looked up
            // below belongs to the second segment.
            const QString name = QStringLiteral("%1-%2").arg(type).arg(sequence);
            presentation.addFile(TavrinFile::create(scratch.write(name, "x"), type, sequence));
        }
    }
    const QString backUp = scratch.write(QStringLiteral("screen.bif"), "b");
    presentation.setCurrentScreenRecordingBackUp(TavrinFile::create(backUp, TavrinFileTypeBackupIndex));
    EXPECT_TRUE(presentation.allFilesExistOnDisk());

    presentation.deleteCurrentFilesFromDisk();
    // Of six files the three with sequence 1 are gone, from the list as well as from disk.
    EXPECT_EQ(presentation.files().size(), 3u);
    // The earlier segment has become the current one, so a second call would delete that one too.
    EXPECT_EQ(presentation.currentSequence(), 0u);
    EXPECT_TRUE(presentation.allFilesExistOnDisk());
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("0-1"))));
    // The backup is treated as part of the current segment and goes with it, although it was never
    // added to the list.
    EXPECT_FALSE(QFileInfo::exists(backUp));
}
