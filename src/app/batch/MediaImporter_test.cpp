/*
 * Runs real imports on small media that the ffmpeg command line tool makes, then looks at the
 * returned presentation and at the files on disk. Sources live in one folder shared by the suite
 * and are made on first use. Each test has its own root for the importing folder, so it can count
 * what an import left there. The tool, with its H.264 and HEVC encoders, and cmp must be on the
 * path.
 */
#include "MediaImporter.h"

#include "FilePaths.h"
#include "MovieProperties.h"
#include "TavrinFile.h"
#include "TavrinVideoFile.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Media made once for the whole suite; each test imports into a root of its own.
class MediaImporterTest : public ::testing::Test {
protected:
    // The application is set up before the first test, since the code under test uses Qt
    // throughout. The folder is on the heap so that teardown can delete it, and its media, at a
    // chosen moment.
    static void SetUpTestSuite()
    {
        testApplication();
        media_ = new QTemporaryDir;
    }
    static void TearDownTestSuite()
    {
        delete media_;
        media_ = nullptr;
    }
    // Points the application's folders at this test's root before any import. GoogleTest builds a
    // new fixture for each test, so root_ is new each time and removed afterwards.
    void SetUp() override { qputenv("HALVORN_ROOT", root_.path().toUtf8()); }

    // A movie of red frames, then blue ones from redSeconds on.
    static QString movie(const QString& name, QStringList codec, int width = 320, int height = 180,
                         double redSeconds = 1, double blueSeconds = 0)
    {
        // The name is the only key: a second call with the same name and other arguments gets the
        // first movie back, so tests that need different media must use different names.
        const QString path = media_->filePath(name);
        if (QFile::exists(path))
            return path;
        // Ten frames a second, so a duration of 0.3 gives three frames and 0.1 gives one.
        QString graph = QStringLiteral("color=c=red:s=%1x%2:r=10:d=%3").arg(width).arg(height).arg(redSeconds);
        // Both colours are joined into a single video stream, with the blue part starting exactly
        // where the red one ends.
        if (blueSeconds > 0)
            graph = QStringLiteral("%1[r];color=c=blue:s=%2x%3:r=10:d=%4[b];[r][b]concat=n=2:v=1:a=0")
                        .arg(graph).arg(width).arg(height).arg(blueSeconds);
        ffmpeg(QStringList { "-filter_complex", graph } + codec + QStringList { path });
        return path;
    }
    static QString h264(const QString& name, int width = 320, int height = 180, double red = 1, double blue = 0)
    {
        // The pixel format is fixed to yuv420p, the common layout for H.264, and ultrafast keeps
        // the encoding short.
        return movie(name, { "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p" }, width, height, red,
                     blue);
    }
    static QString image(const QString& name, int width, int height)
    {
        // Kept by name like the movies; the extension picks the image format.
        const QString path = media_->filePath(name);
        if (!QFile::exists(path))
            ffmpeg({ "-f", "lavfi", "-i", QStringLiteral("color=c=green:s=%1x%2").arg(width).arg(height), "-frames:v",
                     "1", path });
        return path;
    }
    static void ffmpeg(const QStringList& arguments)
    {
        // A fatal assertion leaves only this helper, which must return void for it. The calling
        // test goes on and fails later on the absent file.
        ASSERT_EQ(QProcess::execute("ffmpeg", QStringList { "-v", "error", "-y" } + arguments), 0) << arguments.join(' ').toStdString();
    }

    static TavrinPresentationPtr import(const QString& path, std::optional<TavrinError>& error)
    {
        return MediaImporter::presentationFromMediaAtPath(path, error);
    }
    static QImage thumbnailOf(const TavrinPresentationPtr& presentation)
    {
        // The format is named, so a thumbnail saved as anything but PNG loads as a null image.
        return QImage(presentation->thumbnailFile()->path(), "PNG");
    }
    static TavrinVideoFilePtr mediaOf(const TavrinPresentationPtr& presentation, TavrinFileType type)
    {
        // Null when the record is missing or is not a video file, which callers check before using
        // it.
        return std::dynamic_pointer_cast<TavrinVideoFile>(presentation->fileForType(type, 0));
    }

    static QTemporaryDir* media_;
    QTemporaryDir root_;
};

QTemporaryDir* MediaImporterTest::media_ = nullptr;

TEST_F(MediaImporterTest, ThumbnailSizeTruncatesIntoTheBox)
{
    // 1024x768 gives 97.5, cut to 97 where rounding would give 98. 640x640 would be 130 high at
    // full width, so the height limit applies and both sides are 98. A zero side gives an empty
    // size, with no division.
    struct Case { double width, height; QSize expected; };
    for (const Case& c : { Case { 1920, 1080, { 130, 73 } }, Case { 1024, 768, { 130, 97 } },
                           Case { 1080, 1920, { 55, 98 } }, Case { 640, 640, { 98, 98 } },
                           Case { 0, 100, {} }, Case { 100, 0, {} } })
        EXPECT_EQ(MediaImporter::getAdjustedThumbnailSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST_F(MediaImporterTest, AcceptedExtensionsAndImageKinds)
{
    EXPECT_EQ(MediaImporter::supportedMediaTypes(),
              QStringList({ "mov", "mp4", "MOV", "MP4", "png", "PNG", "jpg", "JPG", "jpeg", "JPEG", "gif", "GIF" }));
    EXPECT_EQ(MediaImporter::supportedVideoTypes(), QStringList({ "mov", "mp4", "MOV", "MP4" }));
    // Mixed case is covered on purpose: the suffix is lowered before it is compared.
    EXPECT_TRUE(MediaImporter::isImageFile("/a/Photo.JPG"));
    EXPECT_TRUE(MediaImporter::isImageFile("/a/b.Gif"));
    EXPECT_FALSE(MediaImporter::isImageFile("/a/Lecture.MOV"));
    EXPECT_FALSE(MediaImporter::isImageFile("/a/notes.txt"));
}

TEST_F(MediaImporterTest, RefusedMediaSayWhy)
{
    // An image extension on plain text takes the image branch, and only decoding finds it out.
    const QString text = media_->filePath("not-an-image.png");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text\n");
    file.close();
    const QString zero = media_->filePath("zero.mp4");
    // Zero frames are written, so the file offers no picture to import.
    ffmpeg({ "-f", "lavfi", "-i", "color=c=red:s=320x180:r=10:d=1", "-frames:v", "0", "-c:v", "libx264", zero });
    const QString audio = media_->filePath("audio-only.mp4");
    // Sound only: it has a duration but no video stream, so this case depends on the stream check
    // alone.
    ffmpeg({ "-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "aac", audio });

    struct Case { QString path; const char* key; QString message; };
    const QString codecText = "[%1] is not an accepted codec. Click the link below to view media requirements.";
    for (const Case& c : {
             // Codec refusals use the description key and the other cases the import key. The code
             // is quoted as found in the file, so "rle " keeps its trailing space in the message.
             Case { movie("hevc.mp4", { "-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1", "-x265-params",
                                        "log-level=error" }),
                    TavrinLocalizedDescriptionKey, codecText.arg("hvc1") },
             Case { movie("animation.mov", { "-c:v", "qtrle" }), TavrinLocalizedDescriptionKey, codecText.arg("rle ") },
             Case { audio, "importErrorMessage", "Unable to process video" },
             Case { zero, "importErrorMessage", "Unable to process video" },
             Case { media_->filePath("missing.mov"), "importErrorMessage", "Unable to process video" },
             Case { text, "importErrorMessage", "Unable to process image" },
         }) {
        // A new slot for each case, since the importer expects it to be empty.
        std::optional<TavrinError> error;
        EXPECT_EQ(import(c.path, error), nullptr) << c.path.toStdString();
        ASSERT_TRUE(error) << c.path.toStdString();
        EXPECT_EQ(error->domain(), QString());
        EXPECT_EQ(error->code(), 0);
        // Comparing the whole map also proves that no second key was left beside the expected one.
        EXPECT_EQ(error->userInfo(), QVariantMap({ { c.key, c.message } })) << c.path.toStdString();
    }
    // Covers the refused movies in particular: their copies start before the verdict is known and
    // must be removed afterwards.
    EXPECT_TRUE(QDir(FilePaths::importingDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_F(MediaImporterTest, VideoBecomesABatchPresentation)
{
    // Upper case extension, a space in the name and a half second in the length, to see that each
    // survives the import.
    const QString source = h264("Lecture Three.MOV", 320, 180, 3.5);
    std::optional<TavrinError> error;
    const TavrinPresentationPtr presentation = import(source, error);
    // The message reads the error only when the import failed, which is when the slot is filled.
    ASSERT_TRUE(presentation) << error->userInfo().value("importErrorMessage").toString().toStdString();
    EXPECT_EQ(presentation->title(), "Lecture Three");
    EXPECT_EQ(presentation->presentationDescription(), "");
    EXPECT_EQ(presentation->profileId(), "-1");
    EXPECT_EQ(presentation->fileName(), source);
    EXPECT_TRUE(presentation->isBatchUpload());
    EXPECT_FALSE(presentation->isTest());
    EXPECT_EQ(presentation->startTrimTime(), 0u);
    // 3.5 seconds times 1000; trimming starts out covering the whole movie.
    EXPECT_EQ(presentation->endTrimTime(), 3500u);

    const TavrinVideoFilePtr video = mediaOf(presentation, TavrinFileTypeScreen);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->durationInMilliseconds(), 3500u);
    EXPECT_EQ(video->resolution(), QSizeF(320, 180));
    // The copy gets a name of its own but keeps the source's extension, case included.
    EXPECT_TRUE(video->path().startsWith(FilePaths::importingDirectory() + "/temp_"));
    EXPECT_TRUE(video->path().endsWith(".MOV"));
    // cmp exits with 0 only when both files are equal byte for byte, so the movie was copied and
    // not encoded again.
    EXPECT_EQ(QProcess::execute("cmp", { "-s", source, video->path() }), 0);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(video->path()).constData(), &status), 0);
    // The copy may be read and written by its owner alone. The mask drops the file type bits from
    // the mode.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // 320x180 has the same aspect as 1920x1080: 130 / 1.78 gives 73.
    EXPECT_EQ(thumbnailOf(presentation).size(), QSize(130, 73));
}

TEST_F(MediaImporterTest, ThumbnailTakenAtFiveSecondsOnlyPastThem)
{
    struct Case { QString path; QRgb colour; };
    // The first movie lasts 4.9 + 0.1 = 5 seconds, which is not past five, so its thumbnail is the
    // red opening frame. The second lasts 5.1, so the seek goes to 5 seconds, where the blue part
    // begins.
    for (const Case& c : { Case { h264("five.mp4", 320, 180, 4.9, 0.1), qRgb(255, 0, 0) },
                           Case { h264("five-and-a-bit.mp4", 320, 180, 5, 0.1), qRgb(0, 0, 255) } }) {
        std::optional<TavrinError> error;
        const TavrinPresentationPtr presentation = import(c.path, error);
        ASSERT_TRUE(presentation) << c.path.toStdString();
        // Close to the middle of the 130x73 thumbnail, away from any blending at the edges.
        const QColor pixel = thumbnailOf(presentation).pixelColor(60, 36);
        const QColor expected(c.colour);
        // The tolerance allows for lossy encoding and the conversion from YUV to RGB.
        EXPECT_NEAR(pixel.red(), expected.red(), 40) << c.path.toStdString();
        EXPECT_NEAR(pixel.blue(), expected.blue(), 40) << c.path.toStdString();
    }
}

// The picture ends at one second while the sound runs on past the five
// seconds a thumbnail is taken at: there is no picture to keep.
TEST_F(MediaImporterTest, AVideoWithoutAThumbnailKeepsNoRecordAndNoFile)
{
    const QString path = media_->filePath(QStringLiteral("picture-ends-early.mp4"));
    // The sound makes the movie seven seconds long, so the thumbnail is sought at five, four
    // seconds after the last picture.
    ffmpeg({ "-f", "lavfi", "-i", "color=c=red:s=320x180:r=10:d=1", "-f", "lavfi", "-i", "sine=d=7", "-c:v", "libx264",
             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path });
    std::optional<TavrinError> error;
    const TavrinPresentationPtr presentation = import(path, error);
    ASSERT_TRUE(presentation);
    // A missing thumbnail must not fill the error slot, or the caller would take the import for a
    // failure.
    EXPECT_FALSE(error);
    EXPECT_EQ(presentation->thumbnailFile(), nullptr);
    EXPECT_TRUE(QDir(FilePaths::importingDirectory()).entryList({ QStringLiteral("*.png") }, QDir::Files).isEmpty());
}

TEST_F(MediaImporterTest, ThumbnailsFitTheBox)
{
    struct Case { QString path; QSize expected; };
    // Movies and images share the same sizing. 320x240 and 1024x768 both have aspect 1.33 and end
    // at 130x97, so small sources follow the same rule as large ones.
    for (const Case& c : { Case { h264("wide.mp4", 1920, 1080, 0.3), { 130, 73 } },
                           Case { h264("tall.mov", 1080, 1920, 0.3), { 55, 98 } },
                           Case { image("four-three.png", 1024, 768), { 130, 97 } },
                           Case { image("square.JPG", 500, 500), { 98, 98 } },
                           Case { image("still.gif", 320, 240), { 130, 97 } } }) {
        std::optional<TavrinError> error;
        const TavrinPresentationPtr presentation = import(c.path, error);
        ASSERT_TRUE(presentation) << c.path.toStdString();
        const QImage thumbnail = thumbnailOf(presentation);
        EXPECT_EQ(thumbnail.size(), c.expected) << c.path.toStdString();
        QFile png(presentation->thumbnailFile()->path());
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        // The eight bytes with which every PNG begins. A JPEG or GIF source must also get a PNG
        // thumbnail.
        EXPECT_EQ(png.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    }
}

TEST_F(MediaImporterTest, ImageBecomesAnImageRecord)
{
    const QString source = image("Board.JPG", 1024, 768);
    std::optional<TavrinError> error;
    const TavrinPresentationPtr presentation = import(source, error);
    ASSERT_TRUE(presentation);
    EXPECT_EQ(presentation->title(), "Board");
    EXPECT_TRUE(presentation->hasImageFiles());
    // A still is filed under the image type only, so it does not count as a screen recording.
    EXPECT_FALSE(presentation->hasScreenFiles());
    const TavrinVideoFilePtr still = mediaOf(presentation, TavrinFileTypeImage);
    ASSERT_TRUE(still);
    // The size of the source, although the thumbnail made from it is smaller.
    EXPECT_EQ(still->resolution(), QSizeF(1024, 768));
    EXPECT_EQ(still->durationInMilliseconds(), 0u);
    EXPECT_EQ(QProcess::execute("cmp", { "-s", source, still->path() }), 0);
}

TEST_F(MediaImporterTest, ImportingTwiceMakesTwoCopies)
{
    const QString source = h264("twice.mp4");
    // One slot serves both imports, which works because a successful import leaves it empty.
    std::optional<TavrinError> error;
    const TavrinPresentationPtr first = import(source, error);
    const TavrinPresentationPtr second = import(source, error);
    ASSERT_TRUE(first && second);
    // The same source gives two independent presentations, each with its own identity and its own
    // copy, so removing one copy would leave the other usable.
    EXPECT_NE(first->presentationUniqueId(), second->presentationUniqueId());
    const QString firstCopy = first->fileForType(TavrinFileTypeScreen, 0)->path();
    const QString secondCopy = second->fileForType(TavrinFileTypeScreen, 0)->path();
    EXPECT_NE(firstCopy, secondCopy);
    EXPECT_TRUE(QFile::exists(firstCopy) && QFile::exists(secondCopy));
}

TEST_F(MediaImporterTest, FailedCopyLeavesNothingAndFailsTheImport)
{
    // Importing is a file where the folder should be, so no copy can be made.
    QDir().mkpath(QFileInfo(FilePaths::importingDirectory()).path());
    QFile blocker(FilePaths::importingDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case { QString path; QString message; };
    // Both sources are valid, so validation passes and only the copy can fail. The movie's failure
    // comes from the copying thread's own slot, the image's from the shared one, and each is
    // reported under the import key.
    for (const Case& c : { Case { h264("copy.mp4"), "Unable to copy video due to lack of disk space." },
                           Case { image("copy.png", 64, 48), "Unable to copy image due to lack of disk space." } }) {
        std::optional<TavrinError> error;
        EXPECT_EQ(import(c.path, error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->userInfo(), QVariantMap({ { "importErrorMessage", c.message } }));
    }
}

} // namespace
