/*
 * Builds a video file object after checking its type, and answers for its resolution from the
 * stored size or, failing that, from the movie itself.
 */
#include "TavrinVideoFile.h"

#include "MovieProperties.h"

TavrinVideoFile::TavrinVideoFile(const QString& path, TavrinFileType type, quint64 sequence, QSizeF resolution,
                                 quint64 durationInMilliseconds)
    : TavrinMediaFile(path, type, sequence, durationInMilliseconds)
    , resolution_(resolution)
{
}

TavrinVideoFilePtr TavrinVideoFile::create(const QString& path, TavrinFileType type, quint64 sequence)
{
    // A 0 x 0 size counts as unset, so resolution() asks the movie until setResolution() stores a
    // positive one.
    TavrinVideoFilePtr file = create(path, type, sequence, QSizeF(0, 0), 0);
    // The other overload returns null for a type it refuses.
    if (file)
        file->refreshVideoPropertiesFromMovie();
    return file;
}

TavrinVideoFilePtr TavrinVideoFile::create(const QString& path, TavrinFileType type, quint64 sequence,
                                           QSizeF resolution, quint64 durationInMilliseconds)
{
    if (!canCreateFileWithType(type))
        return nullptr;
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return TavrinVideoFilePtr(new TavrinVideoFile(path, type, sequence, resolution, durationInMilliseconds));
}

bool TavrinVideoFile::canCreateFileWithType(TavrinFileType type)
{
    return type == TavrinFileTypeScreen || type == TavrinFileTypeCamera || type == TavrinFileTypeImage;
}

QSizeF TavrinVideoFile::resolution() const
{
    const QSizeF stored = get(resolution_);
    // Both sides must be positive: a stored 1920 x 0 still falls through to the movie.
    if (stored.width() > 0 && stored.height() > 0)
        return stored;
    return MovieProperties(path()).naturalSize();
}

void TavrinVideoFile::setResolution(QSizeF resolution)
{
    set(resolution_, resolution);
}

TavrinFilePtr TavrinVideoFile::copy() const
{
    return create(path(), type(), sequence());
}
