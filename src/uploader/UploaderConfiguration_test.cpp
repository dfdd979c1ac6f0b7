/*
 * Checks how values are interpreted, which file may supply them and how the configuration file is
 * treated on disk. The first two tests build configurations straight from dictionaries and touch
 * no files. The other three work in a temporary folder of their own and pass explicit paths to
 * read(), so an installed configuration is not involved. Within these three the order of steps
 * matters, since each stage relies on the files left by the one before.
 */
#include "UploaderConfiguration.h"

#include "ControllerFiles.h"
#include "InstallationSettings.h"
#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

unsigned modeOf(const QString& path)
{
    // lstat() describes a link itself rather than its target, so a link left in place could not
    // pass for the file behind it. If the call fails, the zeroed structure gives mode 0, which
    // matches neither mode expected below.
    struct stat status{};
    ::lstat(QFile::encodeName(path).constData(), &status);
    // Drops the file type bits, so that the result compares directly with values such as 0664.
    return status.st_mode & 07777;
}

TEST(UploaderConfiguration, DefaultsApplyToAbsentKeys)
{
    // Built from the default arguments, so each getter meets a missing key. The numbers repeat the
    // fall-backs written in the getters; a change there needs one here.
    const UploaderConfiguration empty;
    EXPECT_FALSE(empty.defaultServer());
    EXPECT_FALSE(empty.restTimeOut());
    EXPECT_EQ(empty.restNumberOfAttempts(), 1);
    EXPECT_EQ(empty.numberOfAttemptsPerChunk(), 5);
    EXPECT_EQ(empty.numberOfAttemptsBeforeRedirection(), 5);
    EXPECT_EQ(empty.defaultChunkSize(), 1000000);
    EXPECT_EQ(empty.maxChunkSize(), 4000000);
    EXPECT_EQ(empty.pauseBetweenUploads(), 5);
    EXPECT_FALSE(empty.disableUploads());
    EXPECT_FALSE(empty.ignoreSslCertificateErrors()) << "certificates are verified unless configured otherwise";
}

TEST(UploaderConfiguration, NumbersAndFlagsReadFromNumbersOrTexts)
{
    // One stored value and what it must give both as a number and as a switch.
    struct Case {
        const char* name;
        QVariant value;
        int chunkSize;
        bool flag;
    };
    // The last two rows show where the readings part: the boolean true is 1 as a number and true
    // as a switch, while the word "true" is 0 as a number but still true as a switch.
    const Case cases[] = {
        {"number", qint64(2000000), 2000000, true},
        {"digit string", QStringLiteral("2000000"), 2000000, true},
        {"zero", QStringLiteral("0"), 0, false},
        {"boolean", true, 1, true},
        {"word", QStringLiteral("true"), 0, true},
    };
    for (const auto& testCase : cases) {
        // The same value goes under one number key and two switch keys, so a single row covers
        // both conversions.
        const UploaderConfiguration configuration({{QStringLiteral("DefaultChunkSize"), testCase.value},
                                                   {QStringLiteral("DisableUploads"), testCase.value},
                                                   {QStringLiteral("IgnoreSslCertificateErrors"), testCase.value}});
        EXPECT_EQ(configuration.defaultChunkSize(), testCase.chunkSize) << testCase.name;
        EXPECT_EQ(configuration.disableUploads(), testCase.flag) << testCase.name;
        EXPECT_EQ(configuration.ignoreSslCertificateErrors(), testCase.flag) << testCase.name;
    }
}

TEST(UploaderConfiguration, ReadsTheFileAndTheSecretApartAndStoresANewServer)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Uploader.plist"));
    const QString secrets = folder.filePath(QStringLiteral("secrets.plist"));
    // Has to run before the files are written below.
    EXPECT_FALSE(UploaderConfiguration::read(path, secrets)) << "no file, no configuration";

    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{QStringLiteral("defaultServer"), QStringLiteral("a.example")},
                                                      {QStringLiteral("teamId"), QStringLiteral("T1")}}));
    ASSERT_TRUE(PropertyList::write(secrets, QVariantMap{{QStringLiteral("RESTSecretKey"), QStringLiteral("s")}}));
    const auto configuration = UploaderConfiguration::read(path, secrets);
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->defaultServer(), QStringLiteral("a.example"));
    EXPECT_EQ(configuration->secretKey(), QStringLiteral("s"));

    // Only the path of the configuration file is passed: storing a server does not involve the
    // secrets file. The object read above still holds a.example, hence the second read.
    ASSERT_TRUE(UploaderConfiguration::storeDefaultServer(QStringLiteral("b.example/x"), path));
    const auto changed = UploaderConfiguration::read(path, secrets);
    EXPECT_EQ(changed->defaultServer(), QStringLiteral("b.example/x"));
    EXPECT_EQ(changed->teamId(), QStringLiteral("T1")) << "other keys are kept";
}

TEST(UploaderConfiguration, FoldersAndTrustComeOnlyFromTheInstallationFile)
{
    QTemporaryDir root;
    // The variable holds for the whole process and moves the default folders and the installation
    // file under the temporary root, so it must be set before the first read().
    qputenv("HALVORN_ROOT", root.path().toUtf8());
    const QString path = root.filePath(QStringLiteral("Uploader.plist"));
    // Names all four installation keys with values unlike the fall-backs, so a getter that used
    // one of them would fail its check below.
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{QStringLiteral("defaultServer"), QStringLiteral("a.example")},
                                                      {QStringLiteral("fileDirectory"), QStringLiteral("/")},
                                                      {QStringLiteral("spoolDirectory"), QStringLiteral("/home/x")},
                                                      {QStringLiteral("finishedDirectory"), QStringLiteral("/etc")},
                                                      {QStringLiteral("SslCertificateAuthorityFile"),
                                                       QStringLiteral("/home/x/ca.pem")}}));
    auto configuration = UploaderConfiguration::read(path, QString());
    ASSERT_TRUE(configuration);
    // No installation file exists under the fresh root yet, so the folders expected here are the
    // built-in fall-backs.
    EXPECT_EQ(configuration->ignoredKeys().size(), 4);
    EXPECT_EQ(configuration->fileDirectory(), root.path() + QStringLiteral("/var/lib/halvorn-recorder/Files"));
    EXPECT_EQ(configuration->spoolDirectory(), root.path() + QStringLiteral("/var/spool/halvorn-recorder/Queued"));
    EXPECT_EQ(configuration->finishedDirectory(), root.path() + QStringLiteral("/var/lib/halvorn-recorder/Finished"));
    EXPECT_TRUE(configuration->sslCertificateAuthorityFile().isEmpty());

    QDir().mkpath(root.filePath(QStringLiteral("etc/halvorn-recorder")));
    // Now two of the four keys are installed, and they must win over "/" and "/home/x/ca.pem",
    // which the configuration file still names. This also requires the installation values to be
    // loaded again at the second read().
    ASSERT_TRUE(PropertyList::write(InstallationSettings::path(),
                                    QVariantMap{{QStringLiteral("fileDirectory"), QStringLiteral("/srv/files")},
                                                {QStringLiteral("SslCertificateAuthorityFile"),
                                                 QStringLiteral("/etc/ssl/ca.pem")}}));
    configuration = UploaderConfiguration::read(path, QString());
    EXPECT_EQ(configuration->fileDirectory(), QStringLiteral("/srv/files"));
    EXPECT_EQ(configuration->sslCertificateAuthorityFile(), QStringLiteral("/etc/ssl/ca.pem"));
}

TEST(UploaderConfiguration, AControllerFileIsNeverReadOrWrittenThroughALink)
{
    QTemporaryDir folder;
    // Plays a file that others must not reach; its known content and mode 0600 are compared again
    // after the write.
    const QString victim = folder.filePath(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("root's own");
    file.close();
    ::chmod(QFile::encodeName(victim).constData(), 0600);
    const QString path = folder.filePath(QStringLiteral("Uploader.plist"));
    ASSERT_TRUE(QFile::link(victim, path));

    EXPECT_FALSE(UploaderConfiguration::read(path, QString()));
    // Writing through the link would change the victim. Expected instead is a new regular file
    // under the link's name with mode 0664, and a victim with its content and mode untouched.
    ASSERT_TRUE(ControllerFiles::write(path, QVariantMap{{QStringLiteral("teamId"), QStringLiteral("T")}}));
    EXPECT_FALSE(QFileInfo(path).isSymLink()) << "the link itself is replaced";
    EXPECT_EQ(modeOf(path), 0664u);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "root's own");
    EXPECT_EQ(modeOf(victim), 0600u);

    // The name must be free first, since mkfifo() fails when the path exists.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    // A plain blocking open of a pipe for reading waits until some process opens it for writing.
    // None does here, so a regression would show as a test that hangs rather than one that fails.
    EXPECT_FALSE(UploaderConfiguration::read(path, QString())) << "a pipe is refused, not waited on";
}

}  // namespace
