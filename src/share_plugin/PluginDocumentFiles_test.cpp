/*
 * Checks which movie addresses are taken and which are refused, using real files in a scratch
 * folder. The document, its XMP file and two movies lie in or below one folder, and a third movie
 * lies in a folder beside it. Each case pairs one movie address with the same XMP file and
 * compares the refusal and the number of open files.
 */
#include "PluginDocumentFiles.h"
#include "PresentationError.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace VorleskTavrin;

// Where a document's files may lie: in its folder or below, however named,
// but never outside it, whichever way the name leads there.
TEST(PluginDocumentFiles, OnlyFilesInsideTheDocumentsFolderAreTaken)
{
    ScratchFolder scratch;
    const QString folder = scratch.filePath(QStringLiteral("received"));
    const QString movie = folder + QStringLiteral("/talk.mp4");
    const QString below = folder + QStringLiteral("/render/part.mp4");
    const QString outside = scratch.filePath(QStringLiteral("elsewhere/talk.mp4"));
    // The outside movie is made just like the others, so only its place can get it refused.
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1) && ScratchFolder::makeMovie(below, 160, 120, 1) &&
                ScratchFolder::makeMovie(outside, 160, 120, 1));
    // Well-formed XML in the document's folder, so a refusal can come only from the movie.
    const QString xmp = scratch.write(QStringLiteral("received/meta.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    const QString linkInside = folder + QStringLiteral("/linked.mp4");
    // The target is relative to the link's own folder, so it leads to the movie in render. Such a
    // link is accepted because its name is resolved before the file is opened.
    ASSERT_TRUE(QFile::link(QStringLiteral("render/part.mp4"), linkInside));
    const QString document = scratch.write(QStringLiteral("received/lecture.vtshare"), "<tavrin/>");
    // refused holds the path the error should name, or nothing when the files should be taken.
    const struct {
        const char* name;
        QString movie;
        std::optional<QString> refused;
    } cases[] = {
        {"beside the document", movie, std::nullopt},
        {"in a folder below it", below, std::nullopt},
        {"a link to a file inside", linkInside, std::nullopt},
        {"up and out", folder + QStringLiteral("/../elsewhere/talk.mp4"), folder + QStringLiteral("/../elsewhere/talk.mp4")},
        {"a missing file", folder + QStringLiteral("/gone.mp4"), folder + QStringLiteral("/gone.mp4")},
    };
    for (const auto& c : cases) {
        TavrinPresentation presentation;
        presentation.addScreenRecordingFile(QUrl::fromLocalFile(c.movie), 1000, 160, 120);
        presentation.setXMPFileWithPath(QUrl::fromLocalFile(xmp));
        const PluginDocumentFiles files(QUrl::fromLocalFile(document), presentation);
        // The error carries the address as the document wrote it, with its ".." still in place,
        // not the resolved path.
        EXPECT_EQ(files.refusal(), c.refused ? std::optional(PresentationError::documentFileRefused(*c.refused)) : std::nullopt)
            << c.name;
        if (c.refused) {
            EXPECT_EQ(files.refusal()->localizedDescription(), QStringLiteral("The file \"%1\" cannot be shared.").arg(*c.refused))
                << c.name;
            // The XMP file alone would have passed, but one refusal empties the whole set.
            EXPECT_TRUE(files.openedFiles().isEmpty()) << c.name;
        } else {
            // The movie and the XMP file, which have different addresses.
            EXPECT_EQ(files.openedFiles().size(), 2) << c.name;
        }
    }
}
