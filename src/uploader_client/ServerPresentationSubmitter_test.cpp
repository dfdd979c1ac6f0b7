/*
 * Checks the upload attributes and file list directly through the static builders, then whole
 * submissions with a move against a scripted service. One helper builds a presentation from five
 * small files with different contents, another submits it and waits for the answer. The move tests
 * compare paths and contents before and after, which shows whether each file arrived under a name
 * of its own, was refused in time, or came back. The scratch folder also holds the Importing
 * folder, so it must exist before the directory is created.
 */
#include "ServerPresentationSubmitter.h"

#include "FilePaths.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "TavrinVideoFile.h"
#include "UploaderErrors.h"
#include "UploaderProxy.h"

#include <QSet>

#include <gtest/gtest.h>

#include <future>

namespace {
// Each file holds a different letter, so that a test can tell from the contents which file ended
// up at a path. The set covers a plain file, an audio file and video files, the three kinds that
// get different keys.
TavrinPresentationPtr presentationWithFiles(const ScratchFolder& scratch)
{
    TavrinPresentationPtr presentation = TavrinPresentation::tavrinPresentationWithTitle(
        QStringLiteral("Title"), QStringLiteral("About"), QStringLiteral("7"), QStringLiteral("Ada"));
    // Given in UTC, so the expected text shows the same clock time whatever the time zone of the
    // computer.
    presentation->setStartTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    presentation->insertFile(TavrinVideoFile::create(scratch.write(QStringLiteral("c/screen.mp4"), "s"),
                                                     TavrinFileTypeScreen, 1, QSizeF(1280, 720), 61000),
                             1);
    presentation->insertFile(TavrinFile::create(scratch.write(QStringLiteral("c/toc.xml"), "t"),
                                                TavrinFileTypeTableOfContents, 1),
                             1);
    presentation->insertFile(TavrinVideoFile::create(scratch.write(QStringLiteral("c/camera.mp4"), "m"),
                                                     TavrinFileTypeCamera, 1, QSizeF(1024, 576), 61000),
                             1);
    presentation->insertFile(TavrinMediaFile::create(scratch.write(QStringLiteral("c/audio.m4a"), "a"),
                                                     TavrinFileTypeSystemAudio, 1, 60000),
                             1);
    // The largest picture of the set, from which the expected maximum resolution of 1920x1200
    // comes. Its duration of 0 must not lower the presentation's 61000 milliseconds.
    presentation->insertFile(TavrinVideoFile::create(scratch.write(QStringLiteral("c/slide.png"), "i"),
                                                     TavrinFileTypeImage, 1, QSizeF(1920, 1200), 0),
                             1);
    return presentation;
}
} // namespace

TEST(ServerPresentationSubmitter, AUserSendsTheAuthCodeAndTheFullMetadata)
{
    ScratchFolder scratch;
    const TavrinPresentationPtr presentation = presentationWithFiles(scratch);
    presentation->setCaptionOption(1);
    const PresenterPtr presenter = Presenter::create(QStringLiteral("ada"), QStringLiteral("Ada L"),
                                                     QStringLiteral("ada@x"), QStringLiteral("code"));
    const QVariantMap attributes = ServerPresentationSubmitter::uploadAttributes(*presentation, *presenter);
    EXPECT_EQ(attributes.value(QStringLiteral("authCode")), QStringLiteral("code"));
    // With a code the name and address are missing at this level, while the metadata checked below
    // still has both.
    EXPECT_FALSE(attributes.contains(QStringLiteral("presenterName")));
    EXPECT_FALSE(attributes.contains(QStringLiteral("presenterEmail")));
    EXPECT_EQ(attributes.value(QStringLiteral("transcriptionOption")), QStringLiteral("2"));
    EXPECT_EQ(attributes.value(QStringLiteral("profileId")), QStringLiteral("7"));
    EXPECT_EQ(attributes.value(QStringLiteral("version")), ServerPresentationSubmitter::supportedServerAPIVersion);

    const QVariantMap metadata = attributes.value(QStringLiteral("metadata")).toMap();
    // The whole map is compared, so a key too many fails the test just as a missing one does.
    const QVariantMap expected{
        {QStringLiteral("version"), QStringLiteral("1.1.0")},
        {QStringLiteral("userName"), QStringLiteral("ada")},
        {QStringLiteral("presenterName"), QStringLiteral("Ada L")},
        {QStringLiteral("presenterEmail"), QStringLiteral("ada@x")},
        {QStringLiteral("presentationStartTime"), QStringLiteral("2026-03-04 05:06:07 +0000")},
        {QStringLiteral("startTrimPoint"), QStringLiteral("0")},
        {QStringLiteral("endTrimPoint"), QStringLiteral("0")},
        {QStringLiteral("presentationTitle"), QStringLiteral("Title")},
        {QStringLiteral("presentationDescription"), QStringLiteral("About")},
        {QStringLiteral("profileId"), QStringLiteral("7")},
        {QStringLiteral("usageData"), QStringLiteral("")},
        {QStringLiteral("presentationDuration"), QStringLiteral("61000")},
        {QStringLiteral("isBatchUpload"), QStringLiteral("false")},
        {QStringLiteral("presentationUniqueId"), presentation->presentationUniqueId()},
        {QStringLiteral("presentationMaxResolution"), QStringLiteral("1920x1200")},
    };
    EXPECT_EQ(metadata, expected);
}

TEST(ServerPresentationSubmitter, APresenterWithoutACodeIsSentAsAGuest)
{
    const TavrinPresentationPtr presentation = TavrinPresentation::create();
    // One presenter has a null code and the other an empty one together with a user name; both
    // must take the guest path, so the user name does not decide it.
    const struct {
        const char* name;
        PresenterPtr presenter;
    } cases[] = {
        {"guest", Presenter::create(QStringLiteral(""), QStringLiteral("Visitor"), QString(), QString())},
        {"empty code", Presenter::create(QStringLiteral("ada"), QStringLiteral("Visitor"), QString(), QStringLiteral(""))},
    };
    for (const auto& c : cases) {
        const QVariantMap attributes = ServerPresentationSubmitter::uploadAttributes(*presentation, *c.presenter);
        EXPECT_FALSE(attributes.contains(QStringLiteral("authCode"))) << c.name;
        // The null address shows the difference between the two levels: an empty string here, but
        // no key at all in the metadata.
        EXPECT_EQ(attributes.value(QStringLiteral("presenterEmail")), QStringLiteral("")) << c.name;
        EXPECT_EQ(attributes.value(QStringLiteral("presenterName")), QStringLiteral("Visitor")) << c.name;
        // The caption option was not set on this presentation, and its stored 0 is sent as "1".
        EXPECT_EQ(attributes.value(QStringLiteral("transcriptionOption")), QStringLiteral("1")) << c.name;
        EXPECT_FALSE(attributes.value(QStringLiteral("metadata")).toMap().contains(QStringLiteral("presenterEmail")))
            << c.name;
    }
}

TEST(ServerPresentationSubmitter, ListsFilesInUploadOrderWithTheKeysOfTheirKind)
{
    ScratchFolder scratch;
    const QVariantList files = ServerPresentationSubmitter::fileDictionaries(*presentationWithFiles(scratch));
    // The counts follow from three common keys, one more for a duration and two more for a size: 3
    // for a plain file, 4 for audio and 6 for video.
    const struct {
        qint64 type;
        qsizetype keys;
    } expected[] = {{0, 6}, {1, 3}, {13, 6}, {14, 4}, {18, 6}};
    // Stops the test on a wrong count, since the loop indexes the five expected entries by the
    // position in the list.
    ASSERT_EQ(files.size(), 5);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QVariantMap file = files.at(i).toMap();
        EXPECT_EQ(file.value(QStringLiteral("type")).toLongLong(), expected[i].type);
        EXPECT_EQ(file.size(), expected[i].keys) << "type " << expected[i].type;
        EXPECT_EQ(file.value(QStringLiteral("order")).toLongLong(), 1);
    }
    EXPECT_EQ(files.first().toMap().value(QStringLiteral("fileWidth")).toDouble(), 1280.0);
    EXPECT_EQ(files.first().toMap().value(QStringLiteral("fileDuration")).toLongLong(), 61000);
}

namespace {
struct Submission {
    bool accepted;
    std::optional<TavrinError> error;
};

// Turns the asynchronous answer into a return value. The handler refers to a local promise, so the
// wait on the last line also keeps the proxy and the promise alive until the answer has come. The
// submitter itself is a temporary that is gone by then, which works because its handler uses no
// member of it. A promise takes one value, so a second answer would throw.
Submission submitMoving(ScriptedUploaderService& service, TavrinPresentation& presentation)
{
    UploaderProxy proxy(service.socketPath());
    std::promise<Submission> outcome;
    ServerPresentationSubmitter(proxy).uploadPresentation(
        presentation, *Presenter::create(QStringLiteral("ada"), QString(), QString(), QStringLiteral("c")), true,
        [&](bool accepted, const std::optional<TavrinError>& error) { outcome.set_value({accepted, error}); });
    return outcome.get_future().get();
}

// A file that cannot be opened gives empty bytes, the same as an empty file. The tests use files
// with contents, so a missing one is noticed.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(ServerPresentationSubmitter, NeedsMoveListsEveryFileInImportingAndNeverAnotherFileOfItsName)
{
    ScratchFolder scratch;
    QDir().mkpath(FilePaths::importingDirectory());
    // Occupies the name that the presentation's screen file would get in Importing, which forces
    // the move to choose a unique name. The check on the next line makes sure that the scratch
    // path really is in that folder.
    const QString strangers = scratch.write(QStringLiteral("var/spool/halvorn-recorder/Importing/screen.mp4"), "someone else's");
    ASSERT_EQ(strangers, FilePaths::importingDirectory() + QStringLiteral("/screen.mp4"));
    const TavrinPresentationPtr presentation = presentationWithFiles(scratch);
    ScriptedUploaderService service;
    service.start();
    service.setReply(QStringLiteral("newTavrinUploadFiles"), {true, QVariant()});

    EXPECT_TRUE(submitMoving(service, *presentation).accepted);
    const QVariantList sent = service.calls().last().arguments.first().toList();
    ASSERT_EQ(sent.size(), 5);
    // A set drops duplicates, so five different letters prove that no two entries lead to the same
    // contents.
    QSet<QByteArray> listed;
    for (const QVariant& file : sent) {
        const QString path = file.toMap().value(QStringLiteral("path")).toString();
        EXPECT_EQ(QFileInfo(path).path(), FilePaths::importingDirectory());
        listed.insert(contents(path));
    }
    EXPECT_EQ(listed, (QSet<QByteArray>{"s", "t", "m", "a", "i"})) << "each listed path holds its own file";
    // The file that was there first must be neither replaced nor written into.
    EXPECT_EQ(contents(strangers), "someone else's");
}

TEST(ServerPresentationSubmitter, AFileThatCannotBeMovedRefusesTheSubmissionBeforeTheService)
{
    ScratchFolder scratch;
    QDir().mkpath(FilePaths::importingDirectory());
    const TavrinPresentationPtr presentation = presentationWithFiles(scratch);
    // The presentation still lists the file, but opening it for the move now fails.
    QFile::remove(presentation->screenFiles().front()->path());
    ScriptedUploaderService service;
    service.start();

    const Submission submission = submitMoving(service, *presentation);
    EXPECT_FALSE(submission.accepted);
    ASSERT_TRUE(submission.error);
    EXPECT_EQ(submission.error->code(), UploaderErrors::PresentationCopyFailed);
    EXPECT_TRUE(service.calls().isEmpty()) << "nothing is listed that the service could confuse with another file";
}

// Refused by the service, or before it when a later file cannot move: every
// file moved for the submission is back where it was, byte for byte, the
// presentation names it there, and Importing keeps nothing of it.
TEST(ServerPresentationSubmitter, ARefusedSubmissionPutsEveryMovedFileBack)
{
    for (const bool refusedByTheService : {true, false}) {
        SCOPED_TRACE(refusedByTheService ? "by the service" : "before the service");
        ScratchFolder scratch;
        QDir().mkpath(FilePaths::importingDirectory());
        const TavrinPresentationPtr presentation = presentationWithFiles(scratch);
        ScriptedUploaderService service;
        service.start();
        service.setReply(QStringLiteral("newTavrinUploadFiles"), {false, QVariant()});
        // Removes the last file in upload order, so the four before it have already moved when the
        // failure comes and there is something to put back.
        if (!refusedByTheService)
            QFile::remove(presentation->filesToUpload().back()->path());
        // Maps each path to its contents. The file removed above is listed with empty contents
        // both times, so it does not disturb the comparison.
        QMap<QString, QByteArray> before;
        for (const TavrinFilePtr& file : presentation->filesToUpload())
            before.insert(file->path(), contents(file->path()));

        EXPECT_FALSE(submitMoving(service, *presentation).accepted);
        // In the second case the scripted refusal is not used, because the submission ends before
        // a call is made.
        EXPECT_EQ(service.calls().size(), refusedByTheService ? 1 : 0);
        QMap<QString, QByteArray> after;
        for (const TavrinFilePtr& file : presentation->filesToUpload())
            after.insert(file->path(), contents(file->path()));
        // Equal maps mean that the presentation names the original paths again and that each holds
        // its own bytes.
        EXPECT_EQ(after, before);
        // Also shows that no reserved name or partial copy was left behind.
        EXPECT_TRUE(QDir(FilePaths::importingDirectory()).isEmpty());
    }
}
