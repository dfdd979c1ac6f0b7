#pragma once

#include "FolderDescriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

// A file a client hands to the service in the shared Capturing or Importing
// folder. Anyone can create names there, so the file is reached component by
// component from the held folder without following any symbolic link, checked
// on its open descriptor (a regular file with one link, owned by the caller)
// and moved from the held parent folder; the moved entry must still be the
// file that was checked.
class HandedOverFile
{
public:
    // Nothing, with the reason, unless the path names an acceptable file
    // below one of the folders. Root callers may hand over anyone's file.
    static std::optional<HandedOverFile> open(const QString& path, const QStringList& folders, uid_t caller,
                                              QString* reason);

    HandedOverFile(HandedOverFile&& other) noexcept;
    HandedOverFile& operator=(HandedOverFile&&) = delete;
    HandedOverFile(const HandedOverFile&) = delete;
    HandedOverFile& operator=(const HandedOverFile&) = delete;
    ~HandedOverFile();

    const QString& path() const { return m_path; }
    const struct stat& status() const { return m_status; }

    // Renames the file into the target folder over the name, which the caller
    // reserved, or copies it there when the folders lie on different file systems.
    bool moveTo(const FolderDescriptor& target, const QByteArray& name, QString* error);
    // Undoes a move into the target folder.
    void putBack(const FolderDescriptor& target, const QByteArray& name);
    // Ends a move: a copied file's source is removed, as long as its name
    // still names the copied file.
    bool finish(QString* error);

private:
    HandedOverFile(QString path, FolderDescriptor parent, QByteArray name, int file, const struct stat& status);
    static std::optional<FolderDescriptor> openParent(const FolderDescriptor& folder, const QByteArray& relative);
    bool isCheckedFile(int folder, const QByteArray& name) const;
    bool copyTo(const FolderDescriptor& target, const QByteArray& name, QString* error);
    bool copyContent(int output) const;

    QString m_path;
    FolderDescriptor m_parent;
    QByteArray m_name;
    int m_file = -1;
    struct stat m_status{};
    bool m_copied = false;
};
