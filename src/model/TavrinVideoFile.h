#pragma once

#include "TavrinMediaFile.h"

#include <QSizeF>

class TavrinVideoFile;
using TavrinVideoFilePtr = std::shared_ptr<TavrinVideoFile>;

// A screen or camera movie, or an imported video or still image.
class TavrinVideoFile : public TavrinMediaFile {
public:
    // Reads the duration from the movie; the resolution stays unset.
    static TavrinVideoFilePtr create(const QString& path, TavrinFileType type, quint64 sequence);
    // Takes the given resolution and duration without opening the movie.
    static TavrinVideoFilePtr create(const QString& path, TavrinFileType type, quint64 sequence,
                                     QSizeF resolution, quint64 durationInMilliseconds);
    static bool canCreateFileWithType(TavrinFileType type);

    // The stored size when both sides are positive, otherwise the natural
    // size of the movie's first video track ({0, 0} without one).
    QSizeF resolution() const;
    void setResolution(QSizeF resolution);

    TavrinFilePtr copy() const override;

private:
    TavrinVideoFile(const QString& path, TavrinFileType type, quint64 sequence, QSizeF resolution,
                    quint64 durationInMilliseconds);

    QSizeF resolution_;
};
