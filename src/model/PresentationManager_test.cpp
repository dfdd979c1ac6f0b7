/*
 * Runs the recordings list against real files in a scratch folder: adding, reading back, updating,
 * deleting, refusing damaged lists and cleaning up after failures. Each call goes through a newly
 * made manager, so whatever a test sees must have come from disk. Two further groups feed the XML
 * serializers directly with file elements and date texts. The last test creates an application
 * object and turns its event loop, which the background addition needs to deliver its answer.
 */
#include "PresentationManager.h"
#include "PresentationXMLSerializer.h"
#include "ScratchFolder.h"
#include "TavrinFileXMLSerializer.h"
#include "TavrinVideoFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class PresentationManagerTest : public testing::Test {
protected:
    // Several levels deep, with a space in the name, and not there at first, so the manager has to
    // create it.
    QString folder() const { return scratch.filePath(QStringLiteral("usb/Halvorn Recorder/Recordings")); }
    PresentationManager manager() const { return PresentationManager(folder()); }
    // An absent list reads as empty bytes, the same as an empty file.
    QByteArray listBytes() const
    {
        QFile file(manager().xmlFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool listIsWellFormed() const
    {
        // An outside parser judges the file, so a mistake shared by the project's own XML writer
        // and reader would still show.
        return ScratchFolder::toolAccepts(QStringLiteral("xmllint"), {QStringLiteral("--noout"), manager().xmlFile()});
    }
    QStringList folderEntries() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    // The title and description carry markup characters, quotes and a line break to test escaping.
    // The source files have fixed names, so a second call rewrites the same two files; only the
    // copies in the list's folder are separate.
    TavrinPresentationPtr recording(const QString& presenter, qint64 startSeconds) const
    {
        TavrinPresentationPtr presentation = TavrinPresentation::tavrinPresentationWithTitle(
            QStringLiteral("Graphs & <trees> \"1\""), QStringLiteral("Line one\nline two"), QStringLiteral("42"),
            presenter);
        // The extra 250 ms check that a start time between two seconds is still found, although
        // the list keeps whole seconds.
        presentation->setStartTime(QDateTime::fromMSecsSinceEpoch(startSeconds * 1000 + 250));
        presentation->setStartTrimTime(1500);
        presentation->setEndTrimTime(61000);
        presentation->setDiagnostics(QStringLiteral("cpu: 8"));
        presentation->setFileName(QStringLiteral("Thu Dec 17"));
        presentation->addFile(TavrinFile::create(scratch.write(QStringLiteral("cap/toc.xml"), "<toc/>"),
                                                 TavrinFileTypeTableOfContents, 0));
        presentation->addFile(TavrinFile::create(scratch.write(QStringLiteral("cap/thumb.png"), "png"),
                                                 TavrinFileTypeThumbnail));
        return presentation;
    }

    ScratchFolder scratch;
};

// Replaces the whole list with the given bytes. The folder is made first, as the manager may not
// have run yet; the file is flushed and closed when the helper returns.
void writeList(const QString& file, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
}

} // namespace

TEST_F(PresentationManagerTest, AddedRecordingIsCopiedListedAndReadBack)
{
    const QString movie = scratch.filePath(QStringLiteral("cap/screen.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    const TavrinPresentationPtr original = recording(QStringLiteral("Ada Lovelace"), 1765950000);
    original->addFile(TavrinVideoFile::create(movie, TavrinFileTypeScreen, 0));

    ASSERT_TRUE(manager().addPresentation(*original));
    EXPECT_TRUE(listIsWellFormed());
    EXPECT_TRUE(listBytes().contains("<tavrin version=\"1.1.0\">"));
    // Three copied files and recordings.xml.
    EXPECT_EQ(folderEntries().size(), 4);
    // The original must still point at its source: only the internal copy of the presentation gets
    // new paths.
    EXPECT_EQ(original->files().back()->path(), movie);

    const std::vector<TavrinPresentationPtr> listed = manager().presentationsArray();
    ASSERT_EQ(listed.size(), 1u);
    const TavrinPresentation& read = *listed.front();
    EXPECT_EQ(read.title(), original->title());
    EXPECT_EQ(read.presentationDescription(), original->presentationDescription());
    EXPECT_EQ(read.presenterName(), QStringLiteral("Ada Lovelace"));
    // Compared in seconds, because the 250 ms are not stored.
    EXPECT_EQ(read.startTime().toSecsSinceEpoch(), 1765950000);
    EXPECT_EQ(read.profileId(), QStringLiteral("42"));
    EXPECT_EQ(read.startTrimTime(), 1500u);
    EXPECT_EQ(read.endTrimTime(), 61000u);
    EXPECT_EQ(read.diagnostics(), QStringLiteral("cpu: 8"));
    EXPECT_EQ(read.presentationUniqueId(), original->presentationUniqueId());
    EXPECT_EQ(read.fileName(), QStringLiteral("Thu Dec 17"));
    ASSERT_EQ(read.files().size(), 3u);
    for (const TavrinFilePtr& file : read.files()) {
        EXPECT_TRUE(file->path().startsWith(folder() + QStringLiteral("/temp_")));
        EXPECT_TRUE(file->fileExistsOnDisk());
    }
    // Resolution and duration belong to the video type, so reading must have rebuilt that type and
    // not a plain file.
    const auto screen = std::dynamic_pointer_cast<TavrinVideoFile>(read.currentScreenFile());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->resolution(), QSizeF(320, 240));
    // An encoded movie need not last exactly one second, hence the tolerance of 100 ms.
    EXPECT_NEAR(double(screen->durationInMilliseconds()), 1000.0, 100.0);
    EXPECT_NE(read.thumbnailFile(), nullptr);
}

TEST_F(PresentationManagerTest, EachAdditionGetsItsOwnPresenterAndDeletionTidiesUp)
{
    const TavrinPresentationPtr first = recording(QStringLiteral("Ada"), 1765950000);
    // The same name, to show that presenters are not merged, but an hour later (3600 seconds),
    // since the start time is what tells entries apart.
    const TavrinPresentationPtr second = recording(QStringLiteral("Ada"), 1765953600);
    ASSERT_TRUE(manager().addPresentation(*first));
    ASSERT_TRUE(manager().addPresentation(*second));
    EXPECT_EQ(listBytes().count("<presenter "), 2);

    EXPECT_TRUE(manager().deletePresentation(*first));
    // The first presenter goes together with its only entry.
    EXPECT_EQ(listBytes().count("<presenter "), 1);
    ASSERT_EQ(manager().presentationsArray().size(), 1u);
    EXPECT_EQ(manager().presentationsArray().front()->presentationUniqueId(), second->presentationUniqueId());
    // The entry is already gone, so a repeated deletion reports false.
    EXPECT_FALSE(manager().deletePresentation(*first));

    // Without a start time there is no date to search for, so nothing can match.
    TavrinPresentation undated;
    EXPECT_FALSE(manager().deletePresentation(undated));
    EXPECT_TRUE(listIsWellFormed());
}

TEST_F(PresentationManagerTest, DeletingFromAHandWrittenListTakesTheFirstMatchOnly)
{
    const QString date = PresentationXMLSerializer::creationDateText(QDateTime::fromSecsSinceEpoch(1765950000));
    // "%1" is a placeholder for the title, filled in on a copy each time. Both entries get the
    // same date, which makes them indistinguishable to the search.
    const QByteArray entry = "<presentation><title>%1</title><creationdate>" + date.toUtf8() + "</creationdate></presentation>";
    writeList(manager().xmlFile(),
              "<?xml version=\"1.0\"?><tavrin version=\"1.1.0\"><presenter fullname=\"Ada\"><presentations>" +
                  QByteArray(entry).replace("%1", "A") + QByteArray(entry).replace("%1", "B") +
                  "</presentations></presenter></tavrin>");
    // Only the start time is set, as nothing else takes part in finding the entry.
    TavrinPresentation sameSecond;
    sameSecond.setStartTime(QDateTime::fromSecsSinceEpoch(1765950000));

    ASSERT_TRUE(manager().deletePresentation(sameSecond));
    const std::vector<TavrinPresentationPtr> left = manager().presentationsArray();
    ASSERT_EQ(left.size(), 1u);
    // "A" came first in the file and was removed; the presenter stays because "B" is still under
    // it.
    EXPECT_EQ(left.front()->title(), QStringLiteral("B"));
    EXPECT_EQ(left.front()->presenterName(), QStringLiteral("Ada"));

    sameSecond.setTitle(QStringLiteral("Renamed"));
    sameSecond.setPresenterName(QStringLiteral("Grace"));
    // With "A" gone, the same date now leads to "B", whose title and presenter name both change.
    ASSERT_TRUE(manager().updatePresentation(sameSecond));
    EXPECT_EQ(manager().presentationsArray().front()->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(manager().presentationsArray().front()->presenterName(), QStringLiteral("Grace"));
}

TEST_F(PresentationManagerTest, DamagedOrForeignListIsNeitherUsedNorOverwritten)
{
    // In turn: an empty file, elements left open, a well-formed document with another root, a run
    // of opening brackets, binary bytes (length given because the first is zero), and a list with
    // the right root but elements nested 500 deep, which the parser must refuse as well.
    const std::vector<QByteArray> contents{
        "",
        "<?xml version=\"1.0\"?><tavrin version=\"1.1.0\"><presenter fullname=\"A\"><presentations>",
        "<?xml version=\"1.0\"?><catalogue><presenter/></catalogue>",
        QByteArray(200, '<'),
        QByteArray("\x00\x01\x02\xff\xfe", 5),
        "<tavrin>" + QByteArray("<a>").repeated(500) + QByteArray("</a>").repeated(500) + "</tavrin>",
    };
    for (const QByteArray& content : contents) {
        writeList(manager().xmlFile(), content);
        EXPECT_TRUE(manager().presentationsArray().empty());
        EXPECT_FALSE(manager().addPresentation(*recording(QStringLiteral("Ada"), 1765950000)));
        EXPECT_FALSE(manager().deletePresentation(*recording(QStringLiteral("Ada"), 1765950000)));
        // Byte for byte the same: a list that cannot be read must not be replaced by a failed
        // change.
        EXPECT_EQ(listBytes(), content);
        // No media copies either, because the list is checked before any file is copied.
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("recordings.xml")});
    }
}

TEST_F(PresentationManagerTest, FailedAdditionLeavesNoCopiesBehind)
{
    const TavrinPresentationPtr broken = recording(QStringLiteral("Ada"), 1765950000);
    // The missing file is added last, after two that can be copied, so there are copies to clean
    // up when it fails.
    broken->addFile(TavrinFile::create(scratch.filePath(QStringLiteral("cap/vanished.mp4")), TavrinFileTypeScreen));
    EXPECT_FALSE(manager().addPresentation(*broken));

    const TavrinPresentationPtr image = recording(QStringLiteral("Ada"), 1765950000);
    // The image file exists, but its type cannot be stored in the list, so this addition is
    // refused before any copying.
    image->addFile(TavrinVideoFile::create(scratch.write(QStringLiteral("cap/p.png"), "png"), TavrinFileTypeImage, 0,
                                           QSizeF(10, 10), 0));
    EXPECT_FALSE(manager().addPresentation(*image));

    // The list itself remains: the first attempt created it empty before its copying failed.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("recordings.xml")});
    EXPECT_TRUE(manager().presentationsArray().empty());
}

TEST(TavrinFileXMLSerializer, FileElementsReadAsTheirTypeSays)
{
    // No type means that the element must be refused. The resolution is compared for video files
    // only and the duration for media files only, so elsewhere those columns are mere fillers.
    struct Case {
        const char* xml;
        std::optional<TavrinFileType> type;
        quint64 sequence;
        QSizeF resolution;
        quint64 duration;
    };
    // Missing or empty numbers read as 0: the camera file without sizes gets 0 by 0, which differs
    // from a default QSizeF. The last three are refused for their names: a path leading out of the
    // folder, the parent folder itself, and no name at all.
    const std::vector<Case> cases{
        {R"(<file type="0" order="2" fileDuration="60000" fileHeight="720" fileWidth="1280">a.mp4</file>)",
         TavrinFileTypeScreen, 2, QSizeF(1280, 720), 60000},
        {R"(<file type="13" order="1">c.mp4</file>)", TavrinFileTypeCamera, 1, QSizeF(0, 0), 0},
        {R"(<file type="14" order="3" fileDuration="5">s.m4a</file>)", TavrinFileTypeSystemAudio, 3, QSizeF(), 5},
        {R"(<file type="1" order="4">t.xml</file>)", TavrinFileTypeTableOfContents, 4, QSizeF(), 0},
        {R"(<file type="2" order="">p.png</file>)", TavrinFileTypeThumbnail, 0, QSizeF(), 0},
        {R"(<file type="18">i.png</file>)", std::nullopt, 0, QSizeF(), 0},
        {R"(<file type="4" order="0">x.bif</file>)", std::nullopt, 0, QSizeF(), 0},
        {R"(<file type="1" order="0">../../etc/passwd</file>)", std::nullopt, 0, QSizeF(), 0},
        {R"(<file type="1" order="0">..</file>)", std::nullopt, 0, QSizeF(), 0},
        {R"(<file type="1" order="0"></file>)", std::nullopt, 0, QSizeF(), 0},
    };
    for (const Case& c : cases) {
        const XmlElementPtr element = XmlElement::parseDocument(c.xml);
        ASSERT_NE(element, nullptr) << c.xml;
        const TavrinFilePtr file = TavrinFileXMLSerializer::fileFromXMLRepresentation(*element, QStringLiteral("/r"));
        // A file must come back exactly when a type is expected, so a null file past this point is
        // a correct refusal.
        ASSERT_EQ(file != nullptr, c.type.has_value()) << c.xml;
        if (!file)
            continue;
        EXPECT_EQ(file->type(), *c.type) << c.xml;
        EXPECT_EQ(file->sequence(), c.sequence) << c.xml;
        EXPECT_EQ(file->path(), QStringLiteral("/r/") + element->text()) << c.xml;
        if (const auto media = std::dynamic_pointer_cast<TavrinMediaFile>(file)) {
            EXPECT_EQ(media->durationInMilliseconds(), c.duration) << c.xml;
        }
        if (const auto video = std::dynamic_pointer_cast<TavrinVideoFile>(file)) {
            EXPECT_EQ(video->resolution(), c.resolution) << c.xml;
        }
    }
}

TEST(PresentationXMLSerializer, CreationDatesCarryTheirOffset)
{
    const QDateTime parsed = PresentationXMLSerializer::creationDateFromText(QStringLiteral("2026-12-17 09:30:00 +0130"));
    // 09:30 at an offset of one and a half hours ahead is 08:00 UTC.
    EXPECT_EQ(parsed.toUTC(), QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC));
    // Cut to whole seconds, since the text holds nothing finer and the round trip would otherwise
    // not compare equal.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(PresentationXMLSerializer::creationDateFromText(PresentationXMLSerializer::creationDateText(now)), now);
    // Refused are an empty text, a date without an offset, one with "T" in place of the space, and
    // a plain word.
    for (const char* text : {"", "2026-12-17 09:30:00", "2026-12-17T09:30:00 +0000", "yesterday"})
        EXPECT_FALSE(PresentationXMLSerializer::creationDateFromText(QString::fromUtf8(text)).isValid()) << text;
}

TEST_F(PresentationManagerTest, AdditionInTheBackgroundAnswersOnTheMainThread)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are locals declared before it.
    int argc = 1;
    char name[] = "model_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::optional<bool> answer;
    QThread* answeredOn = nullptr;

    // The completion runs on this thread while events are processed below, so the captured locals
    // need no locking.
    manager().addUSBPresentation(recording(QStringLiteral("Ada"), 1765950000), [&](bool added) {
        answer = added;
        answeredOn = QThread::currentThread();
    });
    QElapsedTimer waited;
    waited.start();
    // The answer arrives as a queued event, so merely sleeping would never deliver it. Gives up
    // after ten seconds.
    while (!answer && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // An empty optional is not equal to true, so this fails for a missing answer as well as for a
    // failed addition.
    EXPECT_EQ(answer, true);
    EXPECT_EQ(answeredOn, application.thread());
    EXPECT_EQ(manager().presentationsArray().size(), 1u);
}
