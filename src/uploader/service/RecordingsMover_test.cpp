/*
 * Tests the hand-over of files against real files, links and pipes in a temporary folder tree. The
 * fixture points HALVORN_ROOT at that tree and makes the two hand-over folders; the tests then
 * check which paths and owners are accepted, what happens when a file is swapped after the check,
 * and that a move keeps the content. One test changes a file's owner, so the suite needs the
 * rights of root.
 */
#include "RecordingsMover.h"

#include "FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
class RecordingsMoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Set before the first FilePaths call in each test, because the paths asked for below are
        // meant to lie under this root.
        qputenv("HALVORN_ROOT", m_root.path().toUtf8());
        QDir().mkpath(FilePaths::capturingDirectory());
        QDir().mkpath(FilePaths::importingDirectory());
    }

    // Makes the folder if needed and returns the full path. The QFile closes on return, so the
    // content is on disk when the caller uses the path.
    QString fileIn(const QString& folder, const QString& name, const QByteArray& content = "movie")
    {
        QDir().mkpath(folder);
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir m_root;
};
} // namespace

TEST_F(RecordingsMoverTest, AcceptsOnlyRegularFilesInsideTheHandOverFolders)
{
    const QString outside = fileIn(m_root.filePath(QStringLiteral("private")), QStringLiteral("secret.mp4"));
    QFile::link(outside, FilePaths::capturingDirectory() + QStringLiteral("/link.mp4"));
    QFile::link(m_root.filePath(QStringLiteral("private")), FilePaths::importingDirectory() + QStringLiteral("/dir"));
    const QString captured = fileIn(FilePaths::capturingDirectory(), QStringLiteral("a.mp4"));
    const QString imported = fileIn(FilePaths::importingDirectory() + QStringLiteral("/sub"), QStringLiteral("b.mov"));

    // The refused paths leave the folders by "..", by a link as the last part and by a link as a
    // parent folder. A folder, a missing file and a relative path are refused too. "Evil" appended
    // to the folder name makes a sibling that shares the prefix, which a plain string comparison
    // would let through.
    const std::pair<QString, bool> cases[] = {
        {captured, true},
        {imported, true},
        {FilePaths::capturingDirectory() + QStringLiteral("/./a.mp4"), true},
        {outside, false},
        {FilePaths::capturingDirectory() + QStringLiteral("/../../../../private/secret.mp4"), false},
        {FilePaths::capturingDirectory() + QStringLiteral("/link.mp4"), false},
        {FilePaths::importingDirectory() + QStringLiteral("/dir/secret.mp4"), false},
        {FilePaths::capturingDirectory(), false},
        {FilePaths::capturingDirectory() + QStringLiteral("/missing.mp4"), false},
        {QStringLiteral("a.mp4"), false},
        {FilePaths::capturingDirectory() + QStringLiteral("Evil/a.mp4"), false},
    };
    // Made before the loop runs, so that this case is refused for its folder and not because the
    // file is missing.
    fileIn(FilePaths::capturingDirectory() + QStringLiteral("Evil"), QStringLiteral("a.mp4"));
    for (const auto& [path, accepted] : cases) {
        QString reason;
        EXPECT_EQ(RecordingsMover::acceptedSource(path, 0, &reason).has_value(), accepted) << path.toStdString();
    }
}

TEST_F(RecordingsMoverTest, RefusesLinkedPipedAndForeignFiles)
{
    const QString own = fileIn(FilePaths::capturingDirectory(), QStringLiteral("own.mp4"));
    const QString linked = fileIn(FilePaths::capturingDirectory(), QStringLiteral("linked.mp4"));
    // The second name lies outside the hand-over folder but leads to the same file, so its link
    // count is 2.
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                     QFile::encodeName(m_root.filePath(QStringLiteral("second-name"))).constData()),
              0);
    const QString pipe = FilePaths::capturingDirectory() + QStringLiteral("/pipe.mp4");
    // A blocking open for reading waits on a pipe without a writer, so a check that opened it that
    // way would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    const QString foreign = fileIn(FilePaths::capturingDirectory(), QStringLiteral("foreign.mp4"));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 4242, 4242), 0);

    struct Case {
        QString path;
        uid_t caller;
        bool accepted;
    };
    // The file of user 4242 is refused for 4243 but accepted for 4242 itself and for user 0.
    const Case cases[] = {
        {own, 0, true},        {linked, 0, false},     {pipe, 0, false},
        {foreign, 4243, false}, {foreign, 4242, true}, {foreign, 0, true},
    };
    for (const Case& c : cases) {
        QString reason;
        EXPECT_EQ(RecordingsMover::acceptedSource(c.path, c.caller, &reason).has_value(), c.accepted)
            << c.path.toStdString() << " by " << c.caller;
    }
}

TEST_F(RecordingsMoverTest, AFileSwappedAfterTheCheckIsPutBackAndNotTaken)
{
    const QString source = fileIn(FilePaths::capturingDirectory(), QStringLiteral("screen.mp4"), "checked");
    QString reason;
    std::optional<HandedOverFile> accepted = RecordingsMover::acceptedSource(source, 0, &reason);
    ASSERT_TRUE(accepted) << reason.toStdString();
    const QString other = fileIn(FilePaths::capturingDirectory(), QStringLiteral("other.mp4"), "swapped in");
    // The accepted object still stands for the old file, while its path now names a link to
    // other.mp4. The move has to notice that the two differ.
    ASSERT_TRUE(QFile::remove(source));
    ASSERT_TRUE(QFile::link(other, source));

    QString error;
    EXPECT_FALSE(RecordingsMover::moveIntoRecordings(*accepted, &error));
    EXPECT_TRUE(QFileInfo(source).isSymLink()) << "the swapped-in link is back where it was";
    EXPECT_TRUE(QDir(FilePaths::recordingsDirectory()).isEmpty());
}

TEST_F(RecordingsMoverTest, MovesUnderAFreshNameAlsoAcrossFileSystems)
{
    // Recordings on another file system makes the rename fail, so the move copies.
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/recordings-XXXXXX"));
    ASSERT_TRUE(otherFileSystem.isValid());
    for (const bool crossDevice : {false, true}) {
        // The first round leaves a real folder with a movie in it. It has to go, or the link of
        // the second round could not take its name.
        QDir(FilePaths::recordingsDirectory()).removeRecursively();
        QFile::remove(FilePaths::recordingsDirectory());
        if (crossDevice) {
            ASSERT_TRUE(QFile::link(otherFileSystem.path(), FilePaths::recordingsDirectory()));
        }
        // This is 3145745 bytes, 17 more than a whole number of megabytes, so a copy loop that
        // lost a partial last block would fail the comparison.
        const QByteArray content(3 * 1024 * 1024 + 17, 'q');
        const QString source = fileIn(FilePaths::capturingDirectory(), QStringLiteral("screen.mp4"), content);
        QString error;
        std::optional<HandedOverFile> accepted = RecordingsMover::acceptedSource(source, 0, &error);
        ASSERT_TRUE(accepted) << error.toStdString();
        const std::optional<QString> target = RecordingsMover::moveIntoRecordings(*accepted, &error);
        ASSERT_TRUE(target) << error.toStdString();
        // The source is expected to be gone after finish, not already after the move.
        ASSERT_TRUE(accepted->finish(&error)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(source));
        EXPECT_TRUE(QFileInfo(*target).fileName().startsWith(QStringLiteral("temp_")));
        EXPECT_EQ(QFileInfo(*target).suffix(), QStringLiteral("mp4"));
        QFile moved(*target);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), content);
    }
}
