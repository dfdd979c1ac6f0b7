/*
 * Exercises stored preferences and the password store without touching the settings of the person
 * running the tests. The fixture pairs a scratch folder with the process-wide Preferences object:
 * stored values land in the folder, while anything held in the object itself has to be reset after
 * each test. The keychain tests stand outside the fixture and steer KeychainAccess through
 * DBUS_SESSION_BUS_ADDRESS, first to a bus that is not there, then to a private one with a keyring
 * daemon. Both save that variable beforehand and put it back at the end.
 */
#include "KeychainAccess.h"
#include "Preferences.h"
#include "ScratchFolder.h"
#include "UserDefaults.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString ada = QStringLiteral("ada@example.org");
const QString bob = QStringLiteral("bob@example.org");

class PreferencesTest : public testing::Test {
protected:
    // The shared object outlives the fixture, so a check installed by one test would go on
    // answering in the next.
    void TearDown() override { preferences.setSystemAudioAvailableCheck(nullptr); }

    // Declared ahead of the reference, because members are initialised in order and the folder has
    // to exist before the shared object is asked for.
    ScratchFolder scratch;
    Preferences& preferences = Preferences::sharedPreferences();
};

} // namespace

TEST_F(PreferencesTest, LiveInTheConfigFolderOfTheUser)
{
    // The expected path lies inside the scratch folder. The other tests depend on this when they
    // expect a value to be unset at their start.
    EXPECT_EQ(UserDefaults::filePath(), scratch.filePath(QStringLiteral("halvorn/halvorn-tavrin.conf")));
    preferences.setHasContactedServer();
    EXPECT_TRUE(QFileInfo::exists(UserDefaults::filePath()));
    EXPECT_TRUE(preferences.hasContactedServer());
}

TEST_F(PreferencesTest, PerUserValuesHaveTheirDefaultsAndStayApart)
{
    EXPECT_TRUE(preferences.preferredAudioInputDeviceForUser(ada).isNull());
    EXPECT_TRUE(preferences.systemAudioEnabledForUser(ada));
    // The two reads above answered from defaults; asking must not create an entry for the user.
    EXPECT_FALSE(Preferences::preferencesForUser(ada).has_value());

    preferences.setPreferredAudioInputDevice(QStringLiteral("mic-1"), ada);
    preferences.setSystemAudioEnabled(false, ada);
    // Comes after both of Ada's real choices, so it would expose a null device that wiped either
    // of them.
    preferences.setPreferredAudioInputDevice(QString(), ada);
    // Bob's entry is written last and holds only a microphone: Ada's must survive it, and Bob's
    // system audio must still come from the default.
    preferences.setPreferredAudioInputDevice(QStringLiteral("mic-2"), bob);

    EXPECT_EQ(preferences.preferredAudioInputDeviceForUser(ada), QStringLiteral("mic-1"));
    EXPECT_FALSE(preferences.systemAudioEnabledForUser(ada));
    EXPECT_EQ(preferences.preferredAudioInputDeviceForUser(bob), QStringLiteral("mic-2"));
    EXPECT_TRUE(preferences.systemAudioEnabledForUser(bob));
}

TEST_F(PreferencesTest, SystemAudioIsOffWhereItCannotBeCaptured)
{
    preferences.setSystemAudioEnabled(true, ada);
    preferences.setSystemAudioAvailableCheck([] { return false; });
    EXPECT_FALSE(preferences.systemAudioEnabledForUser(ada));
    // The refusal applies on reading only: the stored choice is still true. The entry exists
    // because it was set above, so the optional can be dereferenced.
    EXPECT_TRUE(Preferences::preferencesForUser(ada)->value(QStringLiteral("SystemAudioEnabled")).toBool());
}

TEST_F(PreferencesTest, ClientDownloadUrlNeedsSchemeAndHost)
{
    struct Case {
        const char* given;
        const char* stored;
    };
    for (const Case& c : {Case{"https://example.org/client.zip", "https://example.org/client.zip"},
                          Case{"example.org/client.zip", ""}, Case{"file:///tmp/client.zip", ""},
                          Case{"not a url", ""}, Case{"", ""}}) {
        preferences.setClientDownloadUrl(QString::fromUtf8(c.given));
        EXPECT_EQ(preferences.clientDownloadUrl(), QString::fromUtf8(c.stored)) << c.given;
    }
}

TEST_F(PreferencesTest, PlainKeysAnswerTheirDefaults)
{
    EXPECT_EQ(preferences.countdownLengthForUser(ada), -1);
    // A null user when writing and an empty, non-null one when reading must reach the same length.
    preferences.setCountdownLength(5, QString());
    EXPECT_EQ(preferences.countdownLengthForUser(QStringLiteral("")), 5);
    EXPECT_TRUE(preferences.showAutomaticGainControl());
    EXPECT_FALSE(preferences.hasContactedServer());
    EXPECT_TRUE(preferences.lastSkippedVersionUpdate().isNull());
    preferences.setLastSkippedVersionUpdate(QStringLiteral("5.2.1"));
    EXPECT_EQ(preferences.lastSkippedVersionUpdate(), QStringLiteral("5.2.1"));

    const QString computer = preferences.computerId();
    // 36 characters are the 32 hex digits and 4 hyphens of a UUID without braces; with braces it
    // would be 38.
    EXPECT_EQ(computer.size(), 36);
    EXPECT_EQ(preferences.computerId(), computer);

    // The volume has no value at all until the defaults are registered, so an invalid QVariant is
    // expected first.
    EXPECT_FALSE(preferences.objectForKey(QStringLiteral("previewPlaybackVolume")).isValid());
    preferences.registerDefaultPreferences();
    EXPECT_FLOAT_EQ(preferences.objectForKey(QStringLiteral("previewPlaybackVolume")).toFloat(), 0.8f);
}

TEST_F(PreferencesTest, DamagedFileReadsAsEmpty)
{
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one, after 21 of the 24 bytes.
    scratch.write(QStringLiteral("halvorn/halvorn-tavrin.conf"), QByteArray("[General\n\x01\xff=@Variant(\0\0\x7f", 24));
    EXPECT_TRUE(preferences.preferredAudioInputDeviceForUser(ada).isNull());
    EXPECT_TRUE(preferences.systemAudioEnabledForUser(ada));
}

TEST(KeychainAccess, WithoutASecretServiceNothingIsRememberedOrWritten)
{
    ScratchFolder scratch;
    // Null when the variable is not set, which the last statement uses to tell "unset" from "set
    // to nothing".
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A socket path on which nothing listens, so connecting fails at once whatever bus the desktop
    // has.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(scratch.filePath(QStringLiteral("no-bus"))));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(KeychainAccess::savePasswordToKeychainForUser(QStringLiteral("ada"), QStringLiteral("s3cret-pw")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Note: no secret service is running"), std::string::npos);
    EXPECT_EQ(KeychainAccess::lastSaveFailure(), QStringLiteral("no secret service is running"));
    EXPECT_TRUE(KeychainAccess::getPasswordFromKeychainForUser(QStringLiteral("ada")).isNull());
    KeychainAccess::deletePasswordFromKeychainForUser(QStringLiteral("ada"));

    // Looks through hidden files and subfolders too, so a password kept in some plain file as a
    // fallback would be found.
    QDirIterator files(scratch.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3cret-pw")) << file.fileName().toStdString();
    }
    savedBus.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
}

// A secret service whose keyring has no default collection, as on a desktop
// where its first-use prompt could not be shown or was not answered: the
// service is there, and saying it is not would send the user looking for it.
TEST(KeychainAccess, AServiceWithoutADefaultKeyringIsNotCalledMissing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    ScratchFolder scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the daemon's keyring files and sockets in the scratch folder, apart from the real
    // keyring of the account.
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(variable, scratch.path());
    // A fixed address makes the socket's path known in advance, so the loop below can wait for it
    // to appear.
    const QString address = QStringLiteral("unix:path=%1/bus").arg(scratch.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    QProcess bus;
    bus.setProcessEnvironment(environment);
    // Without forking, the daemon stays the direct child of this QProcess, and terminate() below
    // reaches it.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
    ASSERT_TRUE(bus.waitForStarted());
    // A started process does not yet mean a listening one. Waits at most 100 times 50 ms, about 5
    // seconds, for the socket.
    for (int attempt = 0; attempt < 100 && !QFileInfo::exists(scratch.filePath(QStringLiteral("bus"))); ++attempt)
        QThread::msleep(50);
    // Started without a password, the keyring creates no collection.
    QProcess keyring;
    keyring.setProcessEnvironment(environment);
    keyring.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--start"), QStringLiteral("--components=secrets")});
    // The command is expected to return by itself, leaving the service running on the private bus.
    ASSERT_TRUE(keyring.waitForFinished(10000));
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The child processes got the address through their own environment; this sets it for
    // KeychainAccess, which runs in the test process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(KeychainAccess::savePasswordToKeychainForUser(QStringLiteral("ada"), QStringLiteral("s3cret-pw")));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("no secret service"), std::string::npos) << said;
    EXPECT_NE(said.find("Note: the secret service has no unlocked default keyring, so passwords"), std::string::npos)
        << said;
    EXPECT_EQ(KeychainAccess::lastSaveFailure(), QStringLiteral("the secret service has no unlocked default keyring"));
    EXPECT_TRUE(KeychainAccess::getPasswordFromKeychainForUser(QStringLiteral("ada")).isNull());

    savedBus.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    // The keyring leaves with the bus it serves.
    bus.terminate();
    // Destroying a QProcess kills a child that still runs, so the daemon is given time to exit on
    // its own first.
    bus.waitForFinished();
}
