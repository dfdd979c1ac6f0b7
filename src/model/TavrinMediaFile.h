#pragma once

#include "TavrinFile.h"

class TavrinMediaFile;
using TavrinMediaFilePtr = std::shared_ptr<TavrinMediaFile>;

// A file with a playing time. Made only for the types its class accepts; the
// factories answer nothing for any other type.
class TavrinMediaFile : public TavrinFile {
public:
    // Reads the duration from the movie at the path (0 while it cannot be read).
    static TavrinMediaFilePtr create(const QString& path, TavrinFileType type, quint64 sequence);
    // Takes the given duration without opening the movie.
    static TavrinMediaFilePtr create(const QString& path, TavrinFileType type, quint64 sequence,
                                     quint64 durationInMilliseconds);
    static bool canCreateFileWithType(TavrinFileType type);

    quint64 durationInMilliseconds() const;
    void setDurationInMilliseconds(quint64 duration);
    // Called once a movie is finished, recovered or imported, so the stored
    // duration is that of the finished file.
    void refreshVideoPropertiesFromMovie();

    TavrinFilePtr copy() const override;

protected:
    TavrinMediaFile(const QString& path, TavrinFileType type, quint64 sequence, quint64 durationInMilliseconds);

private:
    quint64 durationInMilliseconds_;
};
