/*
 * Adds a duration to a file, either given by the caller or read from the movie. Both factories
 * pass through the one that checks the type, so a refused type yields null before any movie is
 * opened.
 */
#include "TavrinMediaFile.h"

#include "MovieProperties.h"

TavrinMediaFile::TavrinMediaFile(const QString& path, TavrinFileType type, quint64 sequence,
                                 quint64 durationInMilliseconds)
    : TavrinFile(path, type, sequence)
    , durationInMilliseconds_(durationInMilliseconds)
{
}

TavrinMediaFilePtr TavrinMediaFile::create(const QString& path, TavrinFileType type, quint64 sequence)
{
    TavrinMediaFilePtr file = create(path, type, sequence, 0);
    if (file)
        file->refreshVideoPropertiesFromMovie();
    return file;
}

TavrinMediaFilePtr TavrinMediaFile::create(const QString& path, TavrinFileType type, quint64 sequence,
                                           quint64 durationInMilliseconds)
{
    if (!canCreateFileWithType(type))
        return nullptr;
    // The constructor is protected, so std::make_shared cannot reach it.
    return TavrinMediaFilePtr(new TavrinMediaFile(path, type, sequence, durationInMilliseconds));
}

bool TavrinMediaFile::canCreateFileWithType(TavrinFileType type)
{
    return type == TavrinFileTypeSystemAudio;
}

quint64 TavrinMediaFile::durationInMilliseconds() const { return get(durationInMilliseconds_); }
void TavrinMediaFile::setDurationInMilliseconds(quint64 duration) { set(durationInMilliseconds_, duration); }

void TavrinMediaFile::refreshVideoPropertiesFromMovie()
{
    const double seconds = MovieProperties(path()).durationInSeconds();
    // Parts of a millisecond are dropped: 1.9996 seconds become 1999.
    setDurationInMilliseconds(quint64(seconds * 1000.0));
}

TavrinFilePtr TavrinMediaFile::copy() const
{
    // The overload without a duration is the one that reads the movie again, so a duration set by
    // hand is not carried over.
    return create(path(), type(), sequence());
}
