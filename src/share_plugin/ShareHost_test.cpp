// The share host loads the plug-in and shares through the real uploader
// service to the development server.
#include "ShareFixture.h"

#include <gtest/gtest.h>

namespace {
const QString user = QStringLiteral("Ada");
const QString password = QStringLiteral("Correct-Horse-7");

QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class ShareHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fixture.server().isRunning());
        if (!m_fixture.secretsAvailable())
            GTEST_SKIP() << "no secret service";
    }

    QString media(const QString& name, int seconds = 1) const
    {
        const QString path = m_fixture.scratch().filePath(QStringLiteral("media/") + name);
        EXPECT_TRUE(ScratchFolder::makeMovie(path, 320, 240, seconds));
        return path;
    }

    QString copiesFolder() const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/halvorn-recorder/PluginFiles/Copies");
    }

    // Every file arrived as it was, the host was told of its link, and
    // nothing of the share is left behind.
    void expectShared(const ShareFixture::Run& run, const QStringList& files)
    {
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("progress: 1.00"))) << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("clipboard: https://"))) << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("/presentations/"))) << qPrintable(run.output);
        const QList<QByteArray> received = m_fixture.receivedFiles();
        for (const QString& file : files)
            EXPECT_TRUE(received.contains(contents(file))) << qPrintable(file);
        EXPECT_FALSE(QFileInfo::exists(ShareFixture::responseFile()));
        EXPECT_TRUE(ShareFixture::filesIn(copiesFolder()).isEmpty());
        EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
    }

    ShareFixture m_fixture;
};
} // namespace

TEST_F(ShareHostTest, InfoShowsThePluginAndItsInformation)
{
    const ShareFixture::Run run = ShareFixture::runHost({QStringLiteral("info")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("name: Halvorn Tavrin")));
    EXPECT_TRUE(run.output.contains(QStringLiteral("\"supportedServerAPIVersion\":\"2.0.0\"")));
    EXPECT_TRUE(run.output.contains(QStringLiteral("\"shouldShowShareEditorBeforeUpload\":true")));
}

TEST_F(ShareHostTest, SharesAMovieWithoutWindows)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString movie = media(QStringLiteral("talk.mp4"));
    expectShared(ShareFixture::runHost({QStringLiteral("share"), QStringLiteral("--without-ui"), movie}), {movie});
}
