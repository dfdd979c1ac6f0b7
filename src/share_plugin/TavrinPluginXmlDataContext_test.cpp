/*
 * Checks the XML document reader and writer through real files in a scratch folder. One test reads
 * a complete document, one runs a table of irregular documents, and one writes a presentation and
 * reads it back. Being readable and being valid are tested separately: a document may yield a
 * presentation that isValidWithError() then rejects. The media files named in the documents need
 * not exist, since validation looks only at the form of their addresses.
 */
#include "PresentationError.h"
#include "ScratchFolder.h"
#include "TavrinPluginXmlDataContext.h"

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
class TavrinPluginXmlDataContextTest : public ::testing::Test
{
protected:
    // Goes through the file system because the context takes an address, not bytes. The context is
    // a temporary, and the presentation outlives it through its shared pointer.
    TavrinPresentationPtr read(const QByteArray& document)
    {
        const QString path = m_scratch.write(QStringLiteral("doc.vtshare"), document);
        return TavrinPluginXmlDataContext(QUrl::fromLocalFile(path)).presentation();
    }

    // Supplies the surrounding elements, so a case spells out only the parts it varies.
    static QByteArray document(const QByteArray& files, const QByteArray& details)
    {
        return "<?xml version=\"1.0\"?><tavrin appversion=\"1.0\" docversion=\"1.0\"><files>" + files +
               "</files><presentationDetails>" + details + "</presentationDetails></tavrin>";
    }

    // Different sizes and lengths let the tests tell a sum or maximum from the value of a single
    // file.
    static constexpr char twoMovies[] =
        "<screen><file duration=\"60000\" width=\"1280\" height=\"720\" sequence=\"0\">file:///m/a.mp4</file>"
        "<file duration=\"30000\" width=\"1920\" height=\"1080\" sequence=\"1\">file:///m/b.mov</file></screen>"
        "<xmp>file:///m/x.xmp</xmp>";
    // The trim range 0 to 90000 spans both movies, and the zone is not UTC, so the conversion is
    // exercised.
    static constexpr char details[] =
        "<title>Week 1</title><description>Intro</description><trimStart>0</trimStart><trimEnd>90000</trimEnd>"
        "<startTime>2018-11-05 14:03:12 +0100</startTime>";

    ScratchFolder m_scratch;
};
} // namespace

TEST_F(TavrinPluginXmlDataContextTest, ReadsFilesAndDetails)
{
    const TavrinPresentationPtr presentation = read(document(twoMovies, details));
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_TRUE(presentation);
    ASSERT_EQ(presentation->screenRecordingFiles().size(), 2);
    EXPECT_EQ(presentation->screenRecordingFiles().at(1)->path(), QUrl(QStringLiteral("file:///m/b.mov")));
    EXPECT_EQ(presentation->screenRecordingFiles().at(1)->sequence(), 1u);
    // 60000 + 30000 milliseconds, added up as the files are read.
    EXPECT_EQ(presentation->totalDurationInMilliseconds(), 90000u);
    EXPECT_EQ(presentation->maxResolution(), QSizeF(1920, 1080));
    EXPECT_EQ(presentation->XMPFile()->path(), QUrl(QStringLiteral("file:///m/x.xmp")));
    EXPECT_EQ(presentation->title(), QStringLiteral("Week 1"));
    // 14:03:12 at +0100 is one hour earlier in UTC.
    EXPECT_EQ(presentation->startTime(), QDateTime(QDate(2018, 11, 5), QTime(13, 3, 12), Qt::UTC));
    EXPECT_TRUE(presentation->isValidWithError());
}

TEST_F(TavrinPluginXmlDataContextTest, ReaderRules)
{
    // Has no xmp element, the one thing that sets its case apart from a valid document.
    const QByteArray oneMovie = "<screen><file duration=\"2000\" width=\"8\" height=\"8\">file:///m/a.mp4</file></screen>";
    // For a readable document, validation holds the expected error, or nothing when it should be
    // valid. For an unreadable one it is not looked at.
    const struct {
        const char* name;
        QByteArray document;
        bool readable;
        std::optional<TavrinError> validation;
    } cases[] = {
        {"the last child of each name counts",
         document("<screen><file duration=\"1\">file:///m/old.mp4</file></screen>" + QByteArray(twoMovies),
                  QByteArray(details) + "<title>Later</title>"),
         true, std::nullopt},
        {"no xmp", document(oneMovie, details), true, PresentationError::invalidFilePath()},
        {"no zone", document(twoMovies, "<title>T</title><trimEnd>9</trimEnd><startTime>2018-11-05 14:03:12</startTime>"),
         true, PresentationError::invalidPresentationError()},
        {"a fraction reads as its whole part",
         document(twoMovies, "<title>T</title><trimEnd>12.5</trimEnd><startTime>2018-11-05 14:03:12 +0000</startTime>"),
         true, std::nullopt},
        {"not XML", "<tavrin><files>", false, std::nullopt},
        {"not a file address", document("<screen><file>https://h/a.mp4</file></screen><xmp>file:///x.xmp</xmp>", details),
         true, PresentationError::invalidFilePath()},
        {"negative trim", document(twoMovies, "<title>T</title><trimStart>-5</trimStart><trimEnd>9</trimEnd>"), false,
         std::nullopt},
        {"negative duration", document("<screen><file duration=\"-1\">file:///a.mp4</file></screen>", details), false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const TavrinPresentationPtr presentation = read(c.document);
        // Stops the test at the first wrong outcome, and the name in the message tells which case
        // it was.
        ASSERT_EQ(bool(presentation), c.readable) << c.name;
        if (!presentation)
            continue;
        std::optional<TavrinError> error;
        EXPECT_EQ(presentation->isValidWithError(&error), !c.validation) << c.name;
        // Also checks that a valid presentation leaves the error empty.
        EXPECT_EQ(error, c.validation) << c.name;
    }
    // The table sees only readability and validity, so these two lines check the values: the later
    // title wins and 12.5 is cut to 12.
    EXPECT_EQ(read(document(twoMovies, QByteArray(details) + "<title>Later</title>"))->title(), QStringLiteral("Later"));
    EXPECT_EQ(read(document(twoMovies, "<trimEnd>12.5</trimEnd>"))->endTrimTime(), 12u);
}

TEST_F(TavrinPluginXmlDataContextTest, WriterProducesTheLayoutTheReaderTakes)
{
    TavrinPresentation presentation;
    // The space in the file name tests address encoding in both directions.
    presentation.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/m/a b.mp4")), 2900, 320, 240);
    presentation.setXMPFileWithPath(QUrl::fromLocalFile(QStringLiteral("/m/x.xmp")));
    // An accented letter, an ampersand and angle brackets must survive encoding and escaping.
    presentation.setTitle(QStringLiteral("Écoute & <lis>"));
    // The start trim stays 0, so the end must be above it for the final validity check to pass.
    presentation.setEndTrimTime(2900);
    presentation.setStartTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    const QString path = m_scratch.filePath(QStringLiteral("out.vtshare"));
    TavrinPluginXmlDataContext writer(QUrl::fromLocalFile(path));
    writer.setPresentation(presentation);
    ASSERT_TRUE(writer.commit());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Checks the bytes themselves, since a round trip alone would miss a mistake shared by writer
    // and reader. The document is printed on failure.
    EXPECT_TRUE(bytes.contains("<tavrin appversion=\"1.0\" docversion=\"1.0\">")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<file duration=\"2900\" width=\"320\" height=\"240\" sequence=\"0\">file:///m/a%20b.mp4</file>"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("<startTime>2026-01-02 03:04:05 +0000</startTime>")) << bytes.constData();

    // A second context reads from disk, so the result can't come from the writer's tree in memory.
    const TavrinPresentationPtr back = TavrinPluginXmlDataContext(QUrl::fromLocalFile(path)).presentation();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), presentation.title());
    EXPECT_EQ(back->startTime(), presentation.startTime());
    EXPECT_EQ(back->screenRecordingFiles().first()->path().toLocalFile(), QStringLiteral("/m/a b.mp4"));
    EXPECT_TRUE(back->isValidWithError());
}
