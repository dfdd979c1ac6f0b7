/*
 * Checks how a presentation collects its media and when it counts as valid. The tests start either
 * from a movie that passes validation or from an empty presentation, change one thing and look at
 * the result. Movies need a sensible trim range, while an image presentation needs a file instead.
 * No file is opened by the tests themselves; the paths only serve as addresses.
 */
#include "PresentationError.h"
#include "TavrinPresentation.h"

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
// The start trim is left unset and the end trim equals the 60000 ms of the only recording, so each
// validation case can break one rule and leave the others satisfied.
TavrinPresentation validMovie()
{
    TavrinPresentation presentation;
    presentation.setTitle(QStringLiteral("Talk"));
    presentation.setStartTime(QDateTime::currentDateTimeUtc());
    presentation.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")), 60000, 1280, 720);
    presentation.setEndTrimTime(60000);
    return presentation;
}
} // namespace

TEST(TavrinPresentation, FilesAddUpAndImagesReplaceTheSize)
{
    TavrinPresentation movie = validMovie();
    movie.addScreenRecordingFile(QUrl::fromLocalFile(QStringLiteral("/tmp/b.mp4")), 30000, 1920, 1080);
    // Durations add up: 60000 + 30000 = 90000. Sequence numbers count from 0, so the second
    // recording has 1.
    EXPECT_EQ(movie.totalDurationInMilliseconds(), 90000u);
    EXPECT_EQ(movie.screenRecordingFiles().at(1)->sequence(), 1u);
    EXPECT_EQ(movie.maxResolution(), QSizeF(1920, 1080));
    movie.setXMPFileWithPath(QUrl::fromLocalFile(QStringLiteral("/tmp/x.xmp")));
    // Two recordings and the XMP file make three, and the XMP file comes last.
    ASSERT_EQ(movie.allFiles().size(), 3);
    EXPECT_EQ(movie.allFiles().last()->captureType(), 12);

    TavrinPresentation images;
    images.addImageFile(QUrl::fromLocalFile(QStringLiteral("/tmp/big.png")), 1600, 1200);
    images.addImageFile(QUrl::fromLocalFile(QStringLiteral("/tmp/small.png")), 800, 600);
    // The smaller image is added second on purpose: 800 x 600 shows that the latest image sets the
    // size, not the largest.
    EXPECT_EQ(images.maxResolution(), QSizeF(800, 600));
    EXPECT_EQ(images.imageFiles().size(), 2);
}

TEST(TavrinPresentation, ValidationRulesInOrder)
{
    // A case without an error must validate. The pairs at 250 and 251 characters pin the limit
    // from both sides, and equal trims fail because the range between them is empty.
    const struct {
        const char* name;
        std::function<void(TavrinPresentation&)> change;
        std::optional<TavrinError> error;
    } cases[] = {
        {"valid", [](TavrinPresentation&) {}, std::nullopt},
        {"no title", [](TavrinPresentation& p) { p.setTitle(QString()); }, PresentationError::invalidPresentationError()},
        {"250 characters", [](TavrinPresentation& p) { p.setTitle(QString(250, u'x')); }, std::nullopt},
        {"251 characters", [](TavrinPresentation& p) { p.setTitle(QString(251, u'x')); }, PresentationError::titleTooLong()},
        {"long description", [](TavrinPresentation& p) { p.setPresentationDescription(QString(251, u'd')); },
         PresentationError::descriptionTooLong()},
        {"no start time", [](TavrinPresentation& p) { p.setStartTime({}); }, PresentationError::invalidPresentationError()},
        {"equal trims", [](TavrinPresentation& p) { p.setStartTrimTime(5000); p.setEndTrimTime(5000); },
         PresentationError::invalidPresentationError()},
        {"start past end", [](TavrinPresentation& p) { p.setStartTrimTime(7000); p.setEndTrimTime(5000); },
         PresentationError::invalidPresentationError()},
        {"xmp without path", [](TavrinPresentation& p) { p.setXMPFileWithPath(QUrl()); }, PresentationError::invalidFilePath()},
        {"not a file address", [](TavrinPresentation& p) { p.setXMPFileWithPath(QUrl(QStringLiteral("https://h/x.xmp"))); },
         PresentationError::invalidFilePath()},
    };
    for (const auto& c : cases) {
        TavrinPresentation presentation = validMovie();
        c.change(presentation);
        // Starts with an error that no case expects, so a valid presentation passes only if
        // validation clears the old value.
        std::optional<TavrinError> error = PresentationError::badUTIError();
        EXPECT_EQ(presentation.isValidWithError(&error), !c.error) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(TavrinPresentation, AnImageNeedsNoTrimButSomeMedia)
{
    TavrinPresentation image;
    image.setTitle(QStringLiteral("Slide"));
    image.setStartTime(QDateTime::currentDateTimeUtc());
    image.setCaptureType(TavrinCaptureTypeImage);
    // Title, start time and capture type are not enough; adding one image is what turns the answer
    // to true, with no trim time set.
    EXPECT_FALSE(image.isValidWithError());
    image.addImageFile(QUrl::fromLocalFile(QStringLiteral("/tmp/s.png")), 800, 600);
    EXPECT_TRUE(image.isValidWithError());
}
