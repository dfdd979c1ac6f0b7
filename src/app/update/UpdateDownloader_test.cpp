/*
 * Drives the downloader against local servers and checks what the delegate hears, what is opened
 * and what stays on disk. Each test gets its own temporary folder through TMPDIR, so anything a
 * download leaves behind shows up in temporaryEntries(). download() serves one prepared answer and
 * runs the event loop until the delegate has counted an outcome; tests that call it repeatedly
 * must reset the delegate before each call. Archives are built in memory and signed with a key
 * made for the test, whose public half is installed as the signing key.
 */
#include "UpdateDownloader.h"

#include "CannedHttpServer.h"
#include "DefaultApplications.h"
#include "LoginTestServers.h"
#include "Preferences.h"
#include "StoredZipArchive.h"
#include "TestApplication.h"
#include "XvfbServer.h"
#include "UpdateDownloaderDelegate.h"

#include <QDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// Opening files goes through xdg-open only on a real display.
void useXvfb()
{
    // One display serves all tests of the process and is never deleted. The variables are set
    // before testApplication(), since Qt chooses its platform plugin when the application object
    // is constructed.
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(800, 600);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
}

using devserver::StoredZipArchive;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key newKey()
{
    return Key(EVP_EC_gen("prime256v1"), EVP_PKEY_free);
}

// The first EVP_DigestSign call, without a buffer, only gives the largest possible size. An ECDSA
// signature is DER-encoded and varies in length, so the string is cut to the size the second call
// reports.
std::string sign(EVP_PKEY* key, const std::string& content)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key);
    EVP_DigestSign(context.get(), nullptr, &size, bytes, content.size());
    std::string signature(size, '\0');
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes, content.size());
    signature.resize(size);
    return signature;
}

void writePublicKey(EVP_PKEY* key, const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    PEM_write_PUBKEY(file, key);
    std::fclose(file);
}

// Has to be a QObject: setDelegate() finds that side by dynamic_cast, and without it none of these
// counters would ever move.
class Delegate : public QObject, public UpdateDownloaderDelegate
{
public:
    void updateProgress(double progress) override { progresses.push_back(progress); }
    void updateFailed() override { ++failures; }
    void updateCompleted() override { ++completions; }
    // Without this between two downloads, the earlier outcome would end the wait in download() at
    // once.
    void reset()
    {
        progresses.clear();
        failures = completions = 0;
    }

    std::vector<double> progresses;
    int failures = 0;
    int completions = 0;
};

// The recorder's side of a download: the installed public key, a private
// temporary folder and a default application that logs what it is given.
class UpdateDownloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useXvfb();
        // The counter gives every test a new folder, so what a completed download left for the
        // installer in one test is not counted in the next.
        m_temporary = processScratch().filePath(QStringLiteral("tmp-%1").arg(++s_run));
        QDir().mkpath(m_temporary);
        // QDir::tempPath() reads TMPDIR, which makes the downloader create its private folder
        // inside m_temporary.
        qputenv("TMPDIR", QFile::encodeName(m_temporary));
        m_publicKey = processScratch().filePath(QStringLiteral("maker-public.pem"));
        writePublicKey(m_makerKey.get(), m_publicKey);
        installValues({{QStringLiteral("UpdateSigningPublicKeyFile"), m_publicKey}});
        m_downloader.setDelegate(&m_delegate);
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

    // Serves the archive and downloads it; true when the download ended.
    bool download(const QByteArray& answer)
    {
        // The server is local to this function, so it lives through the event loop below and is
        // gone when the caller looks at the results.
        CannedHttpServer server(answer);
        Preferences::sharedPreferences().setClientDownloadUrl(
            QStringLiteral("http://127.0.0.1:%1/downloads/HalvornRecorder.zip").arg(server.port()));
        m_downloader.downloadUpdate();
        // The downloader opens the package and asks to quit in the same call that reports
        // completion, so m_quitRequests can be checked as soon as this returns.
        return processEventsUntil([this] { return m_delegate.failures + m_delegate.completions > 0; });
    }

    static QByteArray zipAnswer(const StoredZipArchive& zip)
    {
        const std::string bytes = zip.bytes();
        // The size is passed along because a zip archive contains zero bytes, at which a plain C
        // string would end.
        return CannedHttpServer::httpAnswer(200, QByteArray(bytes.data(), qsizetype(bytes.size())));
    }

    // An empty signature leaves the .sig entry out altogether, which makes the unsigned case.
    static StoredZipArchive package(const std::string& deb, const std::string& signature)
    {
        StoredZipArchive zip;
        zip.addFolder("HalvornRecorder/");
        zip.addFile("HalvornRecorder/HalvornTavrinInstaller.deb", deb);
        if (!signature.empty())
            zip.addFile("HalvornRecorder/HalvornTavrinInstaller.deb.sig", signature);
        return zip;
    }

    QStringList temporaryEntries() const
    {
        // Hidden and System bring in dot files and broken symbolic links, which a plain listing
        // would pass over.
        return QDir(m_temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    static inline int s_run = 0;
    // First: the folders the members below use.
    ScratchFolder& m_scratch = processScratch();
    Key m_makerKey = newKey();
    QString m_temporary;
    QString m_publicKey;
    DefaultApplications m_applications;
    int m_quitRequests = 0;
    Delegate m_delegate;
    // Declared last and so destroyed first, while the delegate and the counter its callback uses
    // still exist.
    UpdateDownloader m_downloader{[this] { ++m_quitRequests; }};
};

// The start of an ar archive, as a Debian package has it. The tests sign these bytes and compare
// them with the file that was opened.
const std::string debBytes = "!<arch>\ndebian-binary   1767225600  0     0     100644  4         `\n2.0\n";

TEST_F(UpdateDownloaderTest, AVerifiedPackageIsOpenedAndTheRecorderAskedToQuit)
{
    ASSERT_TRUE(download(zipAnswer(package(debBytes, sign(m_makerKey.get(), debBytes)))));
    EXPECT_EQ(m_delegate.completions, 1);
    EXPECT_EQ(m_quitRequests, 1);
    // The default application logs the file on its own time, possibly after download() has
    // returned, so the log is waited for.
    ASSERT_TRUE(processEventsUntil([this] { return !m_applications.opened().isEmpty(); }));
    const QString opened = m_applications.opened().first();
    EXPECT_TRUE(opened.startsWith(m_temporary + QStringLiteral("/halvorn-tavrin-update-"))) << opened.toStdString();
    EXPECT_TRUE(opened.endsWith(QStringLiteral("/HalvornRecorder/HalvornTavrinInstaller.deb")));
    QFile package(opened);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_EQ(package.readAll().toStdString(), debBytes);
    // The package lies in HalvornRecorder, so one step up from there is the folder mkdtemp made
    // with mode 0700. Qt reports those rights twice, for the owner and for the current user.
    EXPECT_EQ(QFileInfo(QFileInfo(opened).path() + QStringLiteral("/..")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ExeUser)
        << "the download folder is the user's alone";
}

TEST_F(UpdateDownloaderTest, APackageThatDoesNotVerifyIsNeverOpenedAndNothingIsLeft)
{
    const Key otherKey = newKey();
    // Valid for debBytes, so the archives below that carry it with an unchanged package have to
    // fail for their structure and not for their signature.
    const std::string signature = sign(m_makerKey.get(), debBytes);
    StoredZipArchive climbing = package(debBytes, signature);
    // Seen from the private folder, this path leads to climbed-out beside it in m_temporary, where
    // temporaryEntries() would find it.
    climbing.addFile("HalvornRecorder/../../climbed-out", "written outside");
    StoredZipArchive linked;
    // Files unpacked through this link would land directly in m_temporary and be listed as well.
    linked.addSymbolicLink("HalvornRecorder", m_temporary.toStdString());
    linked.addFile("HalvornRecorder/HalvornTavrinInstaller.deb", debBytes);
    linked.addFile("HalvornRecorder/HalvornTavrinInstaller.deb.sig", signature);
    StoredZipArchive linkedPackage;
    linkedPackage.addFolder("HalvornRecorder/");
    linkedPackage.addSymbolicLink("HalvornRecorder/HalvornTavrinInstaller.deb", m_publicKey.toStdString());
    linkedPackage.addFile("HalvornRecorder/HalvornTavrinInstaller.deb.sig", signature);
    StoredZipArchive missing;
    missing.addFolder("HalvornRecorder/");
    missing.addFile("HalvornRecorder/HalvornTavrinInstaller.deb.sig", signature);
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        {"unsigned", zipAnswer(package(debBytes, {}))},
        {"tampered", zipAnswer(package(debBytes + "x", signature))},
        {"signed with another key", zipAnswer(package(debBytes, sign(otherKey.get(), debBytes)))},
        {"no package", zipAnswer(missing)},
        {"an entry climbing out with ..", zipAnswer(climbing)},
        {"a folder that is a symbolic link", zipAnswer(linked)},
        {"a package that is a symbolic link", zipAnswer(linkedPackage)},
        {"not a zip archive", CannedHttpServer::httpAnswer(200, "not a zip")},
        {"an error page", CannedHttpServer::httpAnswer(404, "<html>not found</html>")},
    };
    // Each fails, and the dialog offers the update no more, rather than closing as if it had worked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate.reset();
        ASSERT_TRUE(download(c.answer));
        EXPECT_EQ(m_delegate.completions, 0);
        EXPECT_EQ(m_delegate.failures, 1);
        EXPECT_EQ(m_quitRequests, 0);
        // Holds without further waiting, because the downloader removes its folder before it
        // reports the failure.
        EXPECT_EQ(temporaryEntries(), QStringList());
    }
    // The condition never holds, so this runs out its whole wait and gives a wrongly started
    // application time to write its log.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(m_applications.opened(), QStringList());
}

// A server, or whoever answers in its place, that sends more than the
// announced length or, without one, than the installation allows fills no
// disk: the download fails and leaves nothing.
TEST_F(UpdateDownloaderTest, ADownloadStopsAtItsSizeLimitAndLeavesNothing)
{
    const std::string zip = package(debBytes, sign(m_makerKey.get(), debBytes)).bytes();
    const QByteArray packageBytes = QByteArray::fromStdString(zip);
    // Has no Content-Length; the body ends where the server closes the connection.
    const QByteArray unannounced = "HTTP/1.1 200 Canned\r\nConnection: close\r\n\r\n";
    // The limit is exactly the archive's size, so the same archive passes, while 64 KiB more goes
    // over it.
    installValues({{QStringLiteral("UpdateDownloadSizeLimit"), packageBytes.size()}});
    // A destructor puts the limit back to 2 GiB (2 << 30 bytes), so that it also happens when an
    // ASSERT leaves the test early.
    const struct Restore {
        ~Restore() { installValues({{QStringLiteral("UpdateDownloadSizeLimit"), qint64(2) << 30}}); }
    } restore;
    const struct {
        const char* name;
        QByteArray answer;
        bool completes;
    } cases[] = {
        {"announced above the limit", CannedHttpServer::httpAnswer(200, packageBytes + QByteArray(64 * 1024, 'x')), false},
        {"unannounced, above the limit", unannounced + packageBytes + QByteArray(64 * 1024, 'x'), false},
        {"unannounced, at the limit", unannounced + packageBytes, true},
        {"announced, at the limit", CannedHttpServer::httpAnswer(200, packageBytes), true},
    };
    // The failing cases have to stay first: a completed download keeps its folder for the
    // installer, and a later check for an empty m_temporary would find it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate.reset();
        // The quit counter belongs to the fixture, so m_delegate.reset() does not touch it.
        m_quitRequests = 0;
        ASSERT_TRUE(download(c.answer));
        EXPECT_EQ(m_delegate.completions, c.completes ? 1 : 0);
        EXPECT_EQ(m_quitRequests, c.completes ? 1 : 0);
        if (!c.completes) {
            EXPECT_EQ(temporaryEntries(), QStringList());
        }
    }
}

TEST_F(UpdateDownloaderTest, AnAddressThatIsNoWebAddressFailsAtOnce)
{
    for (const char* address : {"", "not a url", "file:///etc/passwd", "ftp://127.0.0.1/HalvornRecorder.zip"}) {
        SCOPED_TRACE(address);
        m_delegate.reset();
        Preferences::sharedPreferences().setClientDownloadUrl(QString::fromLatin1(address));
        m_downloader.downloadUpdate();
        // No event loop runs in between: downloadUpdate() reports an unusable address before it
        // returns, and makes no folder for it.
        EXPECT_EQ(m_delegate.failures, 1);
        EXPECT_EQ(temporaryEntries(), QStringList());
    }
}

TEST_F(UpdateDownloaderTest, AnAnswerOfUnknownLengthGivesNegativeProgress)
{
    const std::string signature = sign(m_makerKey.get(), debBytes);
    const std::string zip = package(debBytes, signature).bytes();
    ASSERT_TRUE(download("HTTP/1.1 200 Canned\r\nConnection: close\r\n\r\n" + QByteArray::fromStdString(zip)));
    // Without any progress report, the loop below would pass without having checked anything.
    ASSERT_FALSE(m_delegate.progresses.empty());
    for (double progress : m_delegate.progresses)
        EXPECT_LT(progress, 0);
    EXPECT_EQ(m_quitRequests, 1);
}

TEST_F(UpdateDownloaderTest, CancellingAStalledDownloadLeavesNoFile)
{
    // A server that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // accept() is never called. The kernel completes the connection from the backlog, so the
    // client connects and then waits for an answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    // The port was left at 0, which lets the kernel choose a free one; this reads back which it
    // chose.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    Preferences::sharedPreferences().setClientDownloadUrl(
        QStringLiteral("http://127.0.0.1:%1/HalvornRecorder.zip").arg(ntohs(address.sin_port)));
    m_downloader.downloadUpdate();
    ASSERT_TRUE(processEventsUntil([this] { return !temporaryEntries().isEmpty(); }));
    // Gives the transfer time to connect and stall, so that cancel() meets it under way.
    processEventsUntil([] { return false; }, 200);
    m_downloader.cancel();
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(temporaryEntries(), QStringList());
    // Cancelling is silent: the delegate hears of neither a failure nor a completion.
    EXPECT_EQ(m_delegate.failures + m_delegate.completions, 0);
    ::close(listener);
}

} // namespace
