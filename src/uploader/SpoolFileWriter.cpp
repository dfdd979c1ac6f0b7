/*
 * Writes bytes to a temporary file beside the target, flushes them to disk and then gives the file
 * its final name in one step. New files are published with link(), which refuses a taken name, and
 * replacements with rename(), which overwrites it. Until then the temporary file belongs to a
 * guard object that deletes it on failure.
 */
#include "SpoolFileWriter.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A temporary file beside the target; removed on destruction unless published.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target)
        : m_path(QFileInfo(target).absolutePath().toLocal8Bit() + "/.upload-XXXXXX")
    {
        // mkstemp() fills in the X characters in place, so m_path then holds the real name. The
        // folder must be the target's own, because link() and rename() cannot cross file systems.
        m_descriptor = ::mkstemp(m_path.data());
    }
    ~TemporaryFile()
    {
        // An open descriptor is closed and its file removed; a closed one (-2) needs the removal
        // alone; -1 means there is nothing to do.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        if (m_descriptor != kNotCreated)
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const char* path() const { return m_path.constData(); }
    // The file now lives under another name: nothing left to remove.
    void release() { m_descriptor = kNotCreated; }

    bool write(const QByteArray& data)
    {
        if (m_descriptor < 0 || ::fchmod(m_descriptor, S_IRUSR | S_IWUSR) != 0)
            return false;
        qsizetype written = 0;
        while (written < data.size()) {
            // write() may take fewer bytes than asked, so the loop goes on from where it stopped;
            // an interrupted call is repeated.
            const ssize_t count = ::write(m_descriptor, data.constData() + written, data.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            written += count;
        }
        // Flushed before the file gets its final name, so that a crash cannot leave that name on
        // missing data.
        const bool synced = ::fsync(m_descriptor) == 0;
        const bool closed = ::close(m_descriptor) == 0;
        // Keeps the destructor from closing a descriptor number that may since belong to another
        // file.
        m_descriptor = kClosed;
        return synced && closed;
    }

private:
    static constexpr int kNotCreated = -1;
    static constexpr int kClosed = -2;

    QByteArray m_path;
    int m_descriptor;
};

}  // namespace

SpoolFileWriter::NewFileResult SpoolFileWriter::writeNewFile(const QString& path, const QByteArray& data)
{
    // Not released after success: link() adds a second name, and the destructor then removes the
    // temporary one.
    TemporaryFile temporary(path);
    if (!temporary.write(data))
        return NewFileResult::Failed;
    // link() refuses an existing name, so a file another writer published in
    // the meantime is never replaced.
    if (::link(temporary.path(), path.toLocal8Bit().constData()) == 0)
        return NewFileResult::Written;
    return errno == EEXIST ? NewFileResult::NameTaken : NewFileResult::Failed;
}

bool SpoolFileWriter::replaceFile(const QString& path, const QByteArray& data)
{
    TemporaryFile temporary(path);
    if (!temporary.write(data))
        return false;
    if (std::rename(temporary.path(), path.toLocal8Bit().constData()) != 0)
        return false;
    temporary.release();
    return true;
}
