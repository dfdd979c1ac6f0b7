// The copy between two open files, on a tmpfs and on the build's own disk,
// where the kernel copies by different means.
#include "DescriptorCopy.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OpenFile {
    int descriptor;
    ~OpenFile() { ::close(descriptor); }
};

OpenFile create(const QTemporaryDir& folder, const char* name, const QByteArray& bytes)
{
    OpenFile file{::open(QFile::encodeName(folder.filePath(name)).constData(), O_RDWR | O_CREAT | O_EXCL, 0600)};
    EXPECT_EQ(::write(file.descriptor, bytes.constData(), size_t(bytes.size())), bytes.size());
    return file;
}

QByteArray contents(int descriptor)
{
    QByteArray bytes(1 << 20, '\0');
    const ssize_t got = ::pread(descriptor, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(int(std::max<ssize_t>(got, 0)));
    return bytes;
}

// An empty destination is copied into as it is; one that holds more than the
// source is emptied first, so nothing of it is left behind the copy.
TEST(DescriptorCopy, DestinationEndsWithTheSourceBytesAlone)
{
    const QByteArray source(300000, 'm');
    for (const char* base : {"/dev/shm", "."}) {
        if (::access(base, W_OK) != 0)
            continue;
        QTemporaryDir folder(QString::fromUtf8(base) + "/descriptor-copy-XXXXXX");
        ASSERT_TRUE(folder.isValid());
        const OpenFile from = create(folder, "movie.mp4", source);
        for (const QByteArray& before : {QByteArray(), QByteArray(500000, 'o'), QByteArray(10, 'o')}) {
            const OpenFile to = create(folder, before.isEmpty() ? "empty" : before.size() > 100 ? "long" : "short", before);
            ASSERT_TRUE(DescriptorCopy::copy(from.descriptor, to.descriptor)) << base;
            EXPECT_EQ(contents(to.descriptor), source) << base << " over " << before.size() << " bytes";
        }
    }
}

}
