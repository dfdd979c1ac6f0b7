#pragma once

#include "LockedFields.h"
#include "TavrinFileType.h"

#include <QString>

#include <functional>
#include <memory>

class TavrinFile;
using TavrinFilePtr = std::shared_ptr<TavrinFile>;

// Progress of a copy: percent done (0 to 100), total bytes, bytes copied so far.
using CopyProgressHandler = std::function<void(double percent, double totalBytes, double copiedBytes)>;

// One file of a presentation. Every accessor is safe to call from any thread.
// The path is a local absolute path; an empty path means the file has none.
class TavrinFile : protected LockedFields {
public:
    TavrinFile(const QString& path, TavrinFileType type, quint64 sequence = 0);
    virtual ~TavrinFile() = default;
    TavrinFile(const TavrinFile&) = delete;
    TavrinFile& operator=(const TavrinFile&) = delete;

    static TavrinFilePtr create(const QString& path, TavrinFileType type, quint64 sequence = 0);

    QString path() const;
    void setPath(const QString& path);
    quint64 sequence() const;
    void setSequence(quint64 sequence);
    TavrinFileType type() const;

    // Removes the file from disk; a failure is of no consequence to the caller.
    void deleteFile() const;
    bool fileExistsOnDisk() const;

    // Copies the file under a new unique name into the folder (created when
    // missing) and points the object at the copy. An empty or unreadable
    // source copies nothing and fails; a failed copy leaves the path as it was.
    bool copyTo(const QString& folder, CopyProgressHandler handler = nullptr);

    // A new object of the same class made from path, type and sequence only,
    // so media files read their properties from the movie again.
    virtual TavrinFilePtr copy() const;

    virtual QString description() const;

private:
    QString path_;
    quint64 sequence_;
    const TavrinFileType type_;
};
