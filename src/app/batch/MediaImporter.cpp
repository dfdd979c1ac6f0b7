/*
 * Imports one picked file by branching on its extension: images are decoded, then copied; anything
 * else is treated as a video, whose copy runs beside its checks. Both branches end with a new
 * presentation that gets a thumbnail, if one could be made, and a record of the copy. Failures
 * travel through the caller's error slot, and a null presentation goes with a filled one. A failed
 * thumbnail is not a failure of the import.
 */
#include "MediaImporter.h"

#include "FileManager.h"
#include "FilePaths.h"
#include "ImageScaler.h"
#include "MediaError.h"
#include "MovieProperties.h"
#include "MovieReader.h"
#include "TavrinFile.h"
#include "TavrinVideoFile.h"
#include "VideoCodecProbe.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <future>

namespace {

// Compared exactly, case and padding included: a code such as "rle " keeps its trailing space.
const QStringList acceptedCodecs { "avc1", "qvx2", "qvxc", "wmv3" };

} // namespace

TavrinPresentationPtr MediaImporter::presentationFromMediaAtPath(const QString& path, std::optional<TavrinError>& error)
{
    // The extension alone decides, so a text file named .png fails as an image and one named .txt
    // fails as a video.
    return isImageFile(path) ? createImageFromFile(path, error) : createVideoFromFile(path, error);
}

std::optional<MovieProperties> MediaImporter::validateVideoFile(const QString& path, std::optional<TavrinError>& error)
{
    MovieProperties movie(path);
    const auto streams = media::VideoCodecProbe::videoStreams(QFile::encodeName(path).toStdString());
    // A zero duration is as useless as a missing picture, and said the same way.
    if (movie.durationInSeconds() <= 0 || streams.empty()) {
        error = importError(QStringLiteral("Unable to process video"));
        return std::nullopt;
    }
    // With several video streams, the last one decides whether the movie is accepted.
    const QString code = QString::fromStdString(streams.back().fourCharacterCode);
    if (!acceptedCodecs.contains(code)) {
        error = describedError(
            QStringLiteral("[%1] is not an accepted codec. Click the link below to view media requirements.").arg(code));
        return std::nullopt;
    }
    return movie;
}

QImage MediaImporter::validateImageFile(const QString& path, std::optional<TavrinError>& error)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    // The returned image is null exactly when this call fills the error, so callers may test
    // either.
    if (image.isNull())
        error = describedError(QStringLiteral("Image is not valid."));
    return image;
}

QString MediaImporter::copyFileToImportingDirectory(const QString& path, std::optional<TavrinError>& error)
{
    const TavrinFilePtr file = TavrinFile::create(path, TavrinFileTypeScreen);
    if (!file->copyTo(FilePaths::importingDirectory())) {
        error = describedError(QStringLiteral("The file could not be copied."));
        return {};
    }
    return file->path();
}

TavrinPresentationPtr MediaImporter::createImageFromFile(const QString& path, std::optional<TavrinError>& error)
{
    // Decoded before copying, so a refused image leaves no file to remove. The error slot must be
    // empty on entry, since a leftover error would be taken for a failure here.
    const QImage image = validateImageFile(path, error);
    if (error) {
        // Replaces the validator's description with an error under the import key.
        error = importError(QStringLiteral("Unable to process image"));
        return nullptr;
    }
    const QString copy = copyFileToImportingDirectory(path, error);
    // A presentation naming a copy that does not exist could never be sent.
    if (error) {
        error = importError(QStringLiteral("Unable to copy image due to lack of disk space."));
        return nullptr;
    }
    const TavrinPresentationPtr presentation = newPresentation(path);
    const QSize thumbnailSize = getAdjustedThumbnailSize(image.width(), image.height());
    addThumbnail(presentation, image.scaled(thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // A still is stored as a video file record with a duration of 0 and the full size of the
    // source image, not of the thumbnail.
    presentation->insertFile(TavrinVideoFile::create(copy, TavrinFileTypeImage, 0, image.size(), 0), 0);
    return presentation;
}

// The copy mostly waits for the disk and the probe and thumbnail for the processor, so they run
// side by side on the source: an import then takes about as long as its copy. A refused movie's
// copy is removed once it is done.
TavrinPresentationPtr MediaImporter::createVideoFromFile(const QString& path, std::optional<TavrinError>& error)
{
    // The copying thread has a slot of its own; sharing error with the validation on this thread
    // would be a data race.
    std::optional<TavrinError> copyError;
    // The lambda refers to path and copyError on this stack. That holds because a future from
    // std::async waits for its task when destroyed, even if an exception leaves the function
    // early.
    std::future<QString> copying
        = std::async(std::launch::async, [&path, &copyError] { return copyFileToImportingDirectory(path, copyError); });
    const std::optional<MovieProperties> movie = validateVideoFile(path, error);
    const double seconds = movie ? movie->durationInSeconds() : 0;
    const QSize naturalSize = movie ? movie->naturalSize().toSize() : QSize();
    // A movie of exactly 5 seconds uses its first picture, as seeking to 5 would land on its end;
    // one of 5.1 seconds uses the picture at 5.
    const QImage thumbnail = movie ? videoThumbnail(path, seconds > 5 ? 5 : 0, naturalSize) : QImage();
    // Waits for the copy. Only after this may copyError be read or the copy be removed.
    const QString copy = copying.get();
    // A refused movie is reported ahead of a failed copy. If both happened, copy is empty and
    // there is nothing to remove.
    if (error) {
        QFile::remove(copy);
        return nullptr;
    }
    if (copyError) {
        error = importError(QStringLiteral("Unable to copy video due to lack of disk space."));
        return nullptr;
    }
    // Truncated to whole milliseconds, so 3.5 seconds gives 3500; the same value ends the trim
    // range and is the file's duration.
    const quint64 milliseconds = quint64(seconds * 1000);
    const TavrinPresentationPtr presentation = newPresentation(path);
    presentation->setStartTrimTime(0);
    presentation->setEndTrimTime(milliseconds);
    addThumbnail(presentation, thumbnail);
    presentation->insertFile(
        TavrinVideoFile::create(copy, TavrinFileTypeScreen, 0, naturalSize, milliseconds), 0);
    return presentation;
}

// Fits the picture into a box 130 wide and 98 high, dropping fractions. 1920x1080 has aspect 1.78,
// and 130 / 1.78 gives 73, so the result is 130x73. 1080x1920 would be 231 high at full width, so
// the height is set to 98 and the width becomes 0.5625 * 98 = 55.
QSize MediaImporter::getAdjustedThumbnailSize(double width, double height)
{
    // Written as negations so that NaN is refused along with zero and negative sizes; it also
    // keeps the divisions below from dividing by zero.
    if (!(width > 0) || !(height > 0))
        return {};
    const double aspect = width / height;
    const int candidateHeight = int(std::trunc(130 / aspect));
    if (candidateHeight < 99)
        return QSize(130, candidateHeight);
    return QSize(int(std::trunc(aspect * 98)), 98);
}

QStringList MediaImporter::supportedMediaTypes()
{
    return { "mov", "mp4", "MOV", "MP4", "png", "PNG", "jpg", "JPG", "jpeg", "JPEG", "gif", "GIF" };
}

QStringList MediaImporter::supportedVideoTypes()
{
    return { "mov", "mp4", "MOV", "MP4" };
}

bool MediaImporter::isImageFile(const QString& path)
{
    static const QStringList imageTypes { "png", "jpeg", "jpg", "gif" };
    // Only the part after the last dot counts, in either case.
    return imageTypes.contains(QFileInfo(path).suffix().toLower());
}

TavrinPresentationPtr MediaImporter::newPresentation(const QString& path)
{
    // Only the last extension is dropped, so "week.1.mov" is titled "week.1".
    const TavrinPresentationPtr presentation = TavrinPresentation::tavrinPresentationWithTitle(
        QFileInfo(path).completeBaseName(), QString(), QStringLiteral("-1"), QString());
    // The source's path, not that of the copy in the importing folder.
    presentation->setFileName(path);
    presentation->setIsTest(false);
    presentation->setIsBatchUpload(true);
    presentation->setStartTime(QDateTime::currentDateTime());
    return presentation;
}

void MediaImporter::addThumbnail(const TavrinPresentationPtr& presentation, const QImage& thumbnail)
{
    // Without a picture there is no record and no file; the list shows the thumbnail as missing.
    if (thumbnail.isNull())
        return;
    // The name is reserved first and the picture written through the open descriptor, so imports
    // running side by side do not pick the same file.
    const FileReservation reserved = FileManager().reserveFileInsideFolder(FilePaths::importingDirectory(), "png");
    if (!reserved)
        return;
    QFile file;
    // DontCloseHandle leaves the descriptor open when the QFile goes, as it belongs to the
    // reservation.
    if (!file.open(reserved.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
        !thumbnail.save(&file, "PNG")) {
        // The reserved name would otherwise stay behind as an empty file.
        QFile::remove(reserved.path());
        return;
    }
    presentation->insertFile(TavrinFile::create(reserved.path(), TavrinFileTypeThumbnail, 0), 0);
}

QImage MediaImporter::videoThumbnail(const QString& path, double seconds, QSize naturalSize)
{
    const QSize size = getAdjustedThumbnailSize(naturalSize.width(), naturalSize.height());
    // Also catches very wide pictures: 1300x9 would be 130 / 144.4 high, which truncates to 0.
    if (size.isEmpty())
        return {};
    try {
        media::MovieReader reader(QFile::encodeName(path).toStdString());
        const media::MovieTrack* track = reader.firstTrack(AVMEDIA_TYPE_VIDEO);
        if (!track)
            return {};
        reader.selectTrack(track->index);
        // The seek takes microseconds, so 5 seconds becomes 5000000.
        reader.seek(int64_t(seconds * 1000000));
        const AVFrame* frame = reader.nextFrame();
        // No picture remains from that point on, as when the sound outlasts the video.
        if (!frame)
            return {};
        // The byte order must match AV_PIX_FMT_RGBA below, and the row length is passed along
        // because rows may be padded.
        QImage thumbnail(size, QImage::Format_RGBA8888);
        media::ImageScaler().scale(frame,
                                   { thumbnail.bits(), uint32_t(size.width()), uint32_t(size.height()),
                                     uint32_t(thumbnail.bytesPerLine()) },
                                   AV_PIX_FMT_RGBA);
        return thumbnail;
    } catch (const media::MediaError& failure) {
        // Logged and answered with a null image, so a reader that throws costs the thumbnail and
        // not the import.
        qWarning("Thumbnail of %s not made: %s", qUtf8Printable(path), failure.what());
        return {};
    }
}

TavrinError MediaImporter::importError(const QString& message)
{
    return TavrinError(QString(), 0, { { importErrorMessageKey, message } });
}

TavrinError MediaImporter::describedError(const QString& description)
{
    return TavrinError(QString(), 0, { { TavrinLocalizedDescriptionKey, description } });
}
