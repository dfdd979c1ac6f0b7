/*
 * Checks the table of contents as it lies on disk, by parsing the file back or comparing its
 * bytes. Slides go in through the presentation data handler rather than through the writer, so the
 * tests also cover the handler's saving. Each test works in its own temporary folder.
 */
#include "TavrinPresentationDataWriter.h"
#include "TocReader.h"
#include "TocWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file fails a comparison instead of
// stopping the test.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TocWriterTest : public ::testing::Test {
protected:
    QTemporaryDir m_folder;
    // Initialised from m_folder, which must therefore stay declared above it.
    QString m_path = m_folder.filePath("toc.xml");
};

} // namespace

TEST_F(TocWriterTest, NewFileReplacesAnOldOneWithAnEmptyList)
{
    QFile old(m_path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();

    auto writer = TocWriter::tocWriterWithPath(m_path);
    ASSERT_TRUE(writer);
    EXPECT_EQ(contents(m_path), QByteArray(R"(<?xml version="1.0" encoding="utf-8"?><TOCEntries/>)"));
    // The parent folder does not exist and is not created, so the first write fails and the
    // factory returns null.
    EXPECT_FALSE(TocWriter::tocWriterWithPath(m_folder.filePath("missing/toc.xml")));
}

TEST_F(TocWriterTest, SlidesAreKeptInTimeOrderWithTheirTexts)
{
    TavrinPresentationDataWriter handler(TocWriter::tocWriterWithPath(m_path));
    using Slide = QVXCapture::Buffer<QVXCapture::SlideInfo>;
    // The latest slide is sent first, so arrival order and time order differ. The markup
    // characters in its texts check that escaping survives a write and a parse.
    handler.event(nullptr, Slide{{1, "Ten", "body <ten>", "notes & ten"}, 10, {}});
    handler.event(nullptr, Slide{{2, "First five", "", ""}, 5, {}});
    // Same time as the slide before it and no title: it must land after "First five" and be named
    // from its number.
    handler.event(nullptr, Slide{{3, "", "", ""}, 5, {}});

    const auto root = XmlElement::parseDocument(contents(m_path));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children().size(), 3u);
    struct Expected {
        const char* title;
        const char* time;
        const char* body;
        const char* notes;
    };
    const Expected expected[] = {{"First five", "5.000000", "", ""},
                                 {"Slide 3", "5.000000", "", ""},
                                 {"Ten", "10.000000", "body <ten>", "notes & ten"}};
    for (size_t index = 0; index < 3; ++index) {
        const XmlElement& entry = *root->children()[index];
        // Empty texts still get their elements, so an entry has four children even when body and
        // notes are blank.
        ASSERT_EQ(entry.children().size(), 4u);
        EXPECT_EQ(entry.children()[0]->name(), "TOCTitle");
        EXPECT_EQ(entry.valueForElementName("TOCTitle"), expected[index].title);
        EXPECT_EQ(entry.valueForElementName("TOCTime"), expected[index].time);
        EXPECT_EQ(entry.valueForElementName("Body"), expected[index].body);
        EXPECT_EQ(entry.valueForElementName("Notes"), expected[index].notes);
    }
    EXPECT_TRUE(contents(m_path).startsWith(R"(<?xml version="1.0" encoding="utf-8"?>)"));
    // The reader takes the first entry in the file, which is the earliest slide and not the first
    // one sent.
    EXPECT_EQ(TocReader::tocReaderWithTocFileUrl(m_path)->firstSlideTitle(), "First five");
}

TEST_F(TocWriterTest, WithoutAWriterSlidesAreDropped)
{
    TavrinPresentationDataWriter handler(nullptr);
    // A null writer must be tolerated: the event is ignored and no file appears.
    handler.event(nullptr, {{1, "Lost", "", ""}, 1, {}});
    EXPECT_FALSE(QFile::exists(m_path));
}

TEST_F(TocWriterTest, ReaderRefusesWhatIsNotXml)
{
    EXPECT_FALSE(TocReader::initWithData("<TOCEntries><TOCEntry>"));
    EXPECT_FALSE(TocReader::tocReaderWithTocFileUrl(m_folder.filePath("none.xml")));
    // An empty list is still a valid document, so a reader is made and only the title is null.
    EXPECT_TRUE(TocReader::initWithData("<TOCEntries/>")->firstSlideTitle().isNull());
}
