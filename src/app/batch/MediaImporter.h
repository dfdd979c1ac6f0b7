#pragma once

#include "TavrinError.h"
#include "TavrinPresentation.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class MovieProperties;

// Turns a video or image a presenter picked into a batch presentation: the
// file checked, copied into the Importing folder and thumbnailed beside it.
// Called on worker threads only; it keeps no state. The presentation names
// no presenter: the login lives on the main thread, and a worker that waited
// for it there could wait forever, so the caller names the presenter there.
class MediaImporter {
public:
    // Each takes an error slot that is empty on entry and fills it on failure.
    static TavrinPresentationPtr presentationFromMediaAtPath(const QString& path, std::optional<TavrinError>& error);
    static std::optional<MovieProperties> validateVideoFile(const QString& path, std::optional<TavrinError>& error);
    static QImage validateImageFile(const QString& path, std::optional<TavrinError>& error);
    // The copy's path, or empty when the copy failed (nothing is left behind).
    static QString copyFileToImportingDirectory(const QString& path, std::optional<TavrinError>& error);
    static TavrinPresentationPtr createImageFromFile(const QString& path, std::optional<TavrinError>& error);
    static TavrinPresentationPtr createVideoFromFile(const QString& path, std::optional<TavrinError>& error);

    static QSize getAdjustedThumbnailSize(double width, double height);
    static QStringList supportedMediaTypes();
    static QStringList supportedVideoTypes();
    static bool isImageFile(const QString& path);

    // The key under which import failures carry their message.
    static constexpr char importErrorMessageKey[] = "importErrorMessage";

private:
    static TavrinPresentationPtr newPresentation(const QString& path);
    static void addThumbnail(const TavrinPresentationPtr& presentation, const QImage& thumbnail);
    static QImage videoThumbnail(const QString& path, double seconds, QSize naturalSize);
    static TavrinError importError(const QString& message);
    static TavrinError describedError(const QString& description);
};
