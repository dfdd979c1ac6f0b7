#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>

// A folder held open by descriptor, so that files in it are read, written and
// renamed relative to the folder itself: a member of the recording group may
// swap names in a shared folder, but never the folder the service already holds.
class FolderDescriptor
{
public:
    // The folder's own path must lie in folders only root can change; what
    // lies inside it is then reached through the descriptor alone.
    static std::optional<FolderDescriptor> open(const QString& path, QString* error = nullptr);

    // Takes over an open folder descriptor.
    static FolderDescriptor adopt(int descriptor) { return FolderDescriptor(descriptor); }

    FolderDescriptor(FolderDescriptor&& other) noexcept;
    FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    ~FolderDescriptor();

    int descriptor() const { return m_descriptor; }
    std::optional<struct stat> status() const;

    // The content of a regular file of this folder, never through a symbolic
    // link; nothing when it is missing, of another kind or larger than the cap.
    std::optional<QByteArray> readFile(const QString& name, qint64 maximumSize, QString* error = nullptr) const;
    // Creates a fresh temporary file exclusively, writes it, gives it the mode
    // on its descriptor and only then renames it over the name.
    bool replaceFile(const QString& name, const QByteArray& content, mode_t mode, QString* error = nullptr) const;

private:
    explicit FolderDescriptor(int descriptor) : m_descriptor(descriptor) {}
    bool writeAll(int file, const QByteArray& content) const;

    int m_descriptor = -1;
};
