/*
 * Checks the two serializers that share one session file: RecordingPlistSerializer for the
 * "Recording" section and PresentationInfoPlistSerializer for the descriptive one. The fixture
 * gives each test its own scratch folder and reads the file's root dictionary directly, so tests
 * can look at the stored keys as well as at the restored presentation. Most cases write with one
 * or both serializers, rehydrate another presentation and compare. The others start from legacy,
 * damaged or differently versioned content, or have no file at all.
 */
#include "PlistWriter.h"
#include "PresentationInfoPlistSerializer.h"
#include "PropertyList.h"
#include "RecordingPlistSerializer.h"
#include "ScratchFolder.h"
#include "TavrinVideoFile.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Holds the scratch folder and derives the session file's location from it, so that the
// serializers, root() and the external check work on the same file.
class SessionFileTest : public testing::Test {
protected:
    QUrl sessionUrl() const { return QUrl::fromLocalFile(scratch.filePath(QStringLiteral("RecordingSession.plist"))); }
    QString sessionPath() const { return sessionUrl().toLocalFile(); }
    // An unreadable file yields an empty map here, so a lookup in it fails an expectation instead
    // of dereferencing nothing.
    QVariantMap root() const { return PropertyList::readDictionary(sessionPath()).value_or(QVariantMap()); }
    bool isValidPlist() const
    {
        // An external parser judges the file, so a mistake shared by PropertyList's own writer and
        // reader would still show. Its converted output is discarded; only acceptance counts.
        return ScratchFolder::toolAccepts(QStringLiteral("plistutil"), {QStringLiteral("-i"), sessionPath(),
                                                                         QStringLiteral("-o"), QStringLiteral("/dev/null")});
    }
    // Writes the older layout: no "PlistVersion", descriptive and trim fields together under
    // "metaData", segments as dictionaries and tables of contents as plain strings. Neither kind
    // of file carries a type or sequence, so the reader has to derive both from the list and the
    // position in it.
    void writeLegacyFile() const
    {
        const QVariantMap legacy{
            {QStringLiteral("metaData"),
             QVariantMap{{QStringLiteral("presentationTitle"), QStringLiteral("Old talk")},
                         {QStringLiteral("presentationDescription"), QStringLiteral("From before")},
                         {QStringLiteral("profileId"), QStringLiteral("12")},
                         {QStringLiteral("presentationStartTime"), QDateTime::fromSecsSinceEpoch(1600000000)},
                         {QStringLiteral("startTrimPoint"), qint64(100)},
                         {QStringLiteral("endTrimPoint"), qint64(9000)},
                         {QStringLiteral("testRecording"), true}}},
            {QStringLiteral("backupFile"), QStringLiteral("/c/s1.mp4.bif")},
            {QStringLiteral("movieSet"),
             QVariantMap{{QStringLiteral("movieSegments"),
                          QVariantList{QVariantMap{{QStringLiteral("path"), QStringLiteral("/c/s0.mp4")}},
                                       QVariantMap{{QStringLiteral("path"), QStringLiteral("/c/s1.mp4")}}}},
                         {QStringLiteral("tocFiles"), QStringList{QStringLiteral("/c/t0.xml"), QStringLiteral("/c/t1.xml")}}}},
        };
        // A fatal assertion needs a function returning void, and its failure leaves only this
        // helper; the calling test carries on.
        ASSERT_TRUE(PropertyList::write(sessionPath(), legacy));
    }

    ScratchFolder scratch;
};

// Builds a presentation with each stored field set except the test flag. The files mix types and
// repeat sequence 0 across them, since numbering runs per type: screen 0 and 1, camera 0, table of
// contents 0.
TavrinPresentationPtr recordedPresentation()
{
    TavrinPresentationPtr presentation = TavrinPresentation::tavrinPresentationWithTitle(
        QStringLiteral("Lecture 4"), QStringLiteral("Sorting"), QStringLiteral("-1"), QStringLiteral("Ada"));
    presentation->addFile(TavrinVideoFile::create(QStringLiteral("/c/s0.mp4"), TavrinFileTypeScreen, 0));
    presentation->addFile(TavrinFile::create(QStringLiteral("/c/t0.xml"), TavrinFileTypeTableOfContents, 0));
    presentation->addFile(TavrinVideoFile::create(QStringLiteral("/c/k0.mp4"), TavrinFileTypeCamera, 0));
    presentation->addFile(TavrinVideoFile::create(QStringLiteral("/c/s1.mp4"), TavrinFileTypeScreen, 1));
    presentation->setCurrentScreenRecordingBackUp(TavrinFile::create(QStringLiteral("/c/s1.mp4.bif"), TavrinFileTypeBackupIndex));
    presentation->setCurrentCameraRecordingBackUp(TavrinFile::create(QStringLiteral("/c/k0.mp4.bif"), TavrinFileTypeBackupIndex));
    // Property-list dates in the XML form keep whole seconds.
    presentation->setStartTime(QDateTime::fromSecsSinceEpoch(1765950000));
    // The two trim points differ and are not zero, so neither a swap nor the reader's fallback of
    // 0 could pass unnoticed.
    presentation->setStartTrimTime(1500);
    presentation->setEndTrimTime(4999);
    return presentation;
}

// Reduces files to path, type and sequence, because comparing the shared pointers themselves would
// compare addresses, which differ after a round trip.
std::vector<std::tuple<QString, TavrinFileType, quint64>> fileEntries(const TavrinFileList& files)
{
    std::vector<std::tuple<QString, TavrinFileType, quint64>> entries;
    for (const TavrinFilePtr& file : files)
        entries.emplace_back(file->path(), file->type(), file->sequence());
    return entries;
}

} // namespace

TEST_F(SessionFileTest, BothSectionsRoundTripIntoAValidFile)
{
    const TavrinPresentationPtr original = recordedPresentation();
    ASSERT_TRUE(PresentationInfoPlistSerializer::writePresentationInfo(*original, sessionUrl()));
    // A QVariantMap returns its keys sorted, so the expected list is alphabetical and does not
    // reflect the order of writing. The exact match also shows that the first write adds no
    // "Recording" section.
    EXPECT_EQ(root().keys(), (QStringList{QStringLiteral("PlistVersion"), QStringLiteral("PresentationInfo")}));
    ASSERT_TRUE(RecordingPlistSerializer::writeRecording(*original, sessionUrl()));
    EXPECT_TRUE(isValidPlist());
    EXPECT_EQ(root().value(QStringLiteral("PlistVersion")).toLongLong(), 2);
    // The second write must carry over the section that the first one stored.
    EXPECT_TRUE(root().contains(QStringLiteral("PresentationInfo")));

    TavrinPresentation restored;
    ASSERT_TRUE(RecordingPlistSerializer::rehydrateRecording(restored, sessionUrl()));
    PresentationInfoPlistSerializer::rehydratePresentationInfo(restored, sessionUrl());
    EXPECT_EQ(fileEntries(restored.files()), fileEntries(original->files()));
    // Equal type numbers would not reveal a wrong class, so the cast checks that the camera entry
    // came back as a TavrinVideoFile.
    EXPECT_NE(std::dynamic_pointer_cast<TavrinVideoFile>(restored.cameraFiles().front()), nullptr);
    EXPECT_EQ(restored.currentScreenRecordingBackUp()->path(), QStringLiteral("/c/s1.mp4.bif"));
    // The backup's type is not in the file; the reader supplies it.
    EXPECT_EQ(restored.currentCameraRecordingBackUp()->type(), TavrinFileTypeBackupIndex);
    EXPECT_EQ(restored.startTime().toMSecsSinceEpoch(), original->startTime().toMSecsSinceEpoch());
    EXPECT_EQ(restored.startTrimTime(), 1500u);
    EXPECT_EQ(restored.endTrimTime(), 4999u);
    EXPECT_FALSE(restored.isTest());
    EXPECT_EQ(restored.title(), QStringLiteral("Lecture 4"));
    EXPECT_EQ(restored.presentationDescription(), QStringLiteral("Sorting"));
    EXPECT_EQ(restored.profileId(), QStringLiteral("-1"));
    EXPECT_EQ(restored.presenterName(), QStringLiteral("Ada"));
}

TEST_F(SessionFileTest, UnsetFieldsAreLeftOutAndReadBackUnset)
{
    TavrinPresentation empty;
    ASSERT_TRUE(PresentationInfoPlistSerializer::writePresentationInfo(empty, sessionUrl()));
    ASSERT_TRUE(RecordingPlistSerializer::writeRecording(empty, sessionUrl()));
    // The section exists although it is empty; only the unset fields inside it are missing.
    EXPECT_TRUE(root().value(QStringLiteral("PresentationInfo")).toMap().isEmpty());
    EXPECT_FALSE(root().value(QStringLiteral("Recording")).toMap().contains(QStringLiteral("presentationStartTime")));

    TavrinPresentation restored;
    // The stale title shows that a missing key clears the field rather than leaving the earlier
    // value.
    restored.setTitle(QStringLiteral("stale"));
    ASSERT_TRUE(RecordingPlistSerializer::rehydrateRecording(restored, sessionUrl()));
    PresentationInfoPlistSerializer::rehydratePresentationInfo(restored, sessionUrl());
    EXPECT_TRUE(restored.title().isNull());
    EXPECT_FALSE(restored.startTime().isValid());
    EXPECT_EQ(restored.currentScreenRecordingBackUp(), nullptr);
}

TEST_F(SessionFileTest, LegacyFileIsReadThenReplacedByTheNextWrite)
{
    writeLegacyFile();
    TavrinPresentation restored;
    ASSERT_TRUE(RecordingPlistSerializer::rehydrateRecording(restored, sessionUrl()));
    PresentationInfoPlistSerializer::rehydratePresentationInfo(restored, sessionUrl());
    // Segments come first and tables of contents second, each list numbered from 0: the second
    // segment, /c/s1.mp4, gets sequence 1, and so does the second table of contents, /c/t1.xml.
    EXPECT_EQ(fileEntries(restored.files()), (std::vector<std::tuple<QString, TavrinFileType, quint64>>{
                                                 {QStringLiteral("/c/s0.mp4"), TavrinFileTypeScreen, 0},
                                                 {QStringLiteral("/c/s1.mp4"), TavrinFileTypeScreen, 1},
                                                 {QStringLiteral("/c/t0.xml"), TavrinFileTypeTableOfContents, 0},
                                                 {QStringLiteral("/c/t1.xml"), TavrinFileTypeTableOfContents, 1}}));
    EXPECT_EQ(restored.currentScreenRecordingBackUp()->path(), QStringLiteral("/c/s1.mp4.bif"));
    EXPECT_EQ(restored.startTime(), QDateTime::fromSecsSinceEpoch(1600000000));
    EXPECT_EQ(restored.endTrimTime(), 9000u);
    EXPECT_TRUE(restored.isTest());
    EXPECT_EQ(restored.title(), QStringLiteral("Old talk"));
    EXPECT_EQ(restored.profileId(), QStringLiteral("12"));

    // Writing one section discards the legacy keys altogether. Files and trim points then survive
    // only in the restored presentation until writeRecording stores them too, which is why the
    // root holds just two keys.
    ASSERT_TRUE(PresentationInfoPlistSerializer::writePresentationInfo(restored, sessionUrl()));
    EXPECT_EQ(root().keys(), (QStringList{QStringLiteral("PlistVersion"), QStringLiteral("PresentationInfo")}));
}

TEST_F(SessionFileTest, AnotherVersionIsKeptByTheWriterButReadAsLegacy)
{
    // The file starts with nothing but version 3, which the writer must leave alone instead of
    // putting its own 2 in place.
    ASSERT_TRUE(PropertyList::write(sessionPath(), QVariantMap{{QStringLiteral("PlistVersion"), qint64(3)}}));
    ASSERT_TRUE(RecordingPlistSerializer::writeRecording(*recordedPresentation(), sessionUrl()));
    EXPECT_EQ(root().value(QStringLiteral("PlistVersion")).toLongLong(), 3);

    TavrinPresentation restored;
    // Reading succeeds but finds no files: the version is not 2, so the legacy reader runs, and
    // the stored files lie under "Recording", not under the legacy "movieSet".
    EXPECT_TRUE(RecordingPlistSerializer::rehydrateRecording(restored, sessionUrl()));
    EXPECT_FALSE(restored.hasFiles());
}

TEST_F(SessionFileTest, MissingDescriptiveSectionClearsTheFields)
{
    ASSERT_TRUE(RecordingPlistSerializer::writeRecording(*recordedPresentation(), sessionUrl()));
    // The target already has a title and presenter, so null results prove that they were cleared,
    // not merely never set.
    TavrinPresentationPtr restored = recordedPresentation();
    PresentationInfoPlistSerializer::rehydratePresentationInfo(*restored, sessionUrl());
    EXPECT_TRUE(restored->title().isNull());
    EXPECT_TRUE(restored->presenterName().isNull());
}

TEST_F(SessionFileTest, DamagedOrForeignFilesNeverCrashAndAreReplacedOnWrite)
{
    // The name is printed with each failing expectation, since the cases share one loop; readable
    // is the result expected from rehydrateRecording.
    struct Case {
        const char* name;
        QByteArray content;
        bool readable;
    };
    // Well-formed version 2 content whose values have the wrong types. Of the three file entries,
    // the string and the one with a textual type are skipped; the third has an integer type and is
    // kept despite its numeric path.
    const QByteArray valid = PropertyList::toXml(QVariantMap{
                                 {QStringLiteral("PlistVersion"), qint64(2)},
                                 {QStringLiteral("Recording"),
                                  QVariantMap{{QStringLiteral("files"),
                                               QVariantList{QStringLiteral("not a dictionary"),
                                                            QVariantMap{{QStringLiteral("type"), QStringLiteral("zero")}},
                                                            QVariantMap{{QStringLiteral("type"), qint64(1)},
                                                                        {QStringLiteral("path"), qint64(7)}}}},
                                              {QStringLiteral("isTest"), QStringLiteral("yes")},
                                              {QStringLiteral("presentationStartTime"), qint64(5)}}}})
                                 .value();
    // The truncated case cuts the XML in half, before its closing tags. The garbage case passes
    // its length explicitly: 8 characters of "bplist00" and 5 raw bytes make 13.
    const std::vector<Case> cases{
        {"empty", "", false},
        {"truncated", valid.left(valid.size() / 2), false},
        {"garbage", QByteArray("bplist00\xff\xff\xff\x01\x02", 13), false},
        {"array root", PropertyList::toXml(QVariantList{qint64(2)}).value(), false},
        {"section of the wrong type",
         PropertyList::toXml(QVariantMap{{QStringLiteral("PlistVersion"), qint64(2)},
                                         {QStringLiteral("Recording"), QVariantList{}}})
             .value(),
         false},
        {"entries of the wrong types", valid, true},
    };
    for (const Case& c : cases) {
        // Each pass overwrites the valid file that the previous pass left behind.
        scratch.write(QStringLiteral("RecordingSession.plist"), c.content);
        TavrinPresentation restored;
        EXPECT_EQ(RecordingPlistSerializer::rehydrateRecording(restored, sessionUrl()), c.readable) << c.name;
        PresentationInfoPlistSerializer::rehydratePresentationInfo(restored, sessionUrl());
        // One file is the most that a case can yield, from the third entry of the wrongly typed
        // content. The flag "yes" and the date 5 must count as unset, not be converted.
        EXPECT_LE(restored.files().size(), 1u) << c.name;
        EXPECT_FALSE(restored.isTest()) << c.name;
        EXPECT_FALSE(restored.startTime().isValid()) << c.name;

        // Writing over each kind of damage has to succeed and leave a file that the external
        // parser accepts.
        ASSERT_TRUE(PresentationInfoPlistSerializer::writePresentationInfo(*recordedPresentation(), sessionUrl()))
            << c.name;
        EXPECT_TRUE(isValidPlist()) << c.name;
        EXPECT_EQ(root().value(QStringLiteral("PresentationInfo")).toMap().value(QStringLiteral("presenterName")),
                  QStringLiteral("Ada"))
            << c.name;
    }
}

TEST_F(SessionFileTest, NoFileUrlWritesAndReadsNothing)
{
    TavrinPresentation presentation;
    EXPECT_FALSE(RecordingPlistSerializer::writeRecording(presentation, QUrl()));
    EXPECT_FALSE(PresentationInfoPlistSerializer::writePresentationInfo(presentation, QUrl()));
    EXPECT_FALSE(RecordingPlistSerializer::rehydrateRecording(presentation, QUrl()));
    // Spelling out the optional type selects the overload that takes a section instead of a URL.
    EXPECT_FALSE(RecordingPlistSerializer::rehydrateRecording(presentation, std::optional<QVariantMap>()));
    EXPECT_FALSE(PlistWriter::writeDictionary({}, QStringLiteral("Recording"), QUrl()));
}

// Both sections live in one file, so each write has to carry the other section along. If two
// writes overlapped between reading and replacing the file, the later one could drop what the
// earlier had just stored; 40 rounds on each side give them many chances to meet.
TEST_F(SessionFileTest, SectionsWrittenFromTwoThreadsKeepEachOther)
{
    const TavrinPresentationPtr presentation = recordedPresentation();
    // The lambda captures by reference, which holds because the thread is joined before the
    // presentation and the fixture go away.
    std::thread info([&] {
        for (int i = 0; i < 40; ++i)
            PresentationInfoPlistSerializer::writePresentationInfo(*presentation, sessionUrl());
    });
    for (int i = 0; i < 40; ++i)
        RecordingPlistSerializer::writeRecording(*presentation, sessionUrl());
    // The file is inspected only after the join, when neither side is still writing.
    info.join();
    EXPECT_TRUE(root().contains(QStringLiteral("PresentationInfo")));
    EXPECT_TRUE(root().contains(QStringLiteral("Recording")));
}
