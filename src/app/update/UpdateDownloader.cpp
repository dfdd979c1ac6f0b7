/*
 * Takes one update at a time through transfer, unpacking, signature check and opening.
 * downloadUpdate() makes a fresh private folder and leaves the transfer to CurlDownload, whose
 * finished signal leads through runInstaller() to a worker; the verdict is posted back to the
 * application's thread, where installerChecked() acts on it. m_privateFolder names the folder this
 * object still has to delete, and m_installing the archive whose verdict it still wants. Clearing
 * them is how cancel(), and so a new download, disowns earlier work.
 */
#include "UpdateDownloader.h"

#include "BackgroundWork.h"
#include "CurlDownload.h"
#include "InstallationSettings.h"
#include "PackageSignature.h"
#include "Preferences.h"
#include "SlowWork.h"
#include "UpdateArchive.h"
#include "UpdateDownloaderDelegate.h"
#include "WebAddress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

QString makePrivateFolder()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/halvorn-tavrin-update-XXXXXX"));
    // mkdtemp replaces the X's inside pattern itself, so the name is decoded only after the call.
    // An empty result means that no folder was made.
    return ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
}

// The downloaded file keeps the address's last path component; one that
// could name a folder instead of a file takes a plain name.
QString downloadName(const QUrl& url)
{
    const QString name = url.fileName();
    return name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")
               ? QStringLiteral("HalvornRecorder.zip")
               : name;
}

} // namespace

UpdateDownloader::UpdateDownloader(std::function<void()> quitApplication, QObject* parent)
    : QObject(parent)
    , m_quitApplication(std::move(quitApplication))
{
}

UpdateDownloader::~UpdateDownloader()
{
    cancel();
}

void UpdateDownloader::setDelegate(UpdateDownloaderDelegate* delegate)
{
    m_delegate = delegate;
    // The QPointer on the QObject side is what notices the delegate's destruction. A delegate that
    // is no QObject gives null here, and delegate() then returns null for it.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
}

UpdateDownloaderDelegate* UpdateDownloader::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

void UpdateDownloader::downloadUpdate()
{
    const QUrl url(Preferences::sharedPreferences().clientDownloadUrl(), QUrl::StrictMode);
    // Must come before the new folder is made: cancel() deletes or forgets whatever
    // m_privateFolder names.
    cancel();
    m_privateFolder = WebAddress::isWebAddress(url) ? makePrivateFolder() : QString();
    if (m_privateFolder.isEmpty()) {
        if (auto* told = delegate())
            told->updateFailed();
        return;
    }
    m_downloadURL = url;
    m_receivedData = 0;
    m_expectedDataSize = 1;
    m_downloadPath = QDir(m_privateFolder).filePath(downloadName(url));
    m_connection = std::make_unique<CurlDownload>(url.toString(QUrl::FullyEncoded), m_downloadPath);
    connect(m_connection.get(), &CurlDownload::response, this, &UpdateDownloader::didReceiveResponse);
    connect(m_connection.get(), &CurlDownload::data, this, &UpdateDownloader::didReceiveData);
    connect(m_connection.get(), &CurlDownload::failed, this, &UpdateDownloader::didFail);
    connect(m_connection.get(), &CurlDownload::finished, this, &UpdateDownloader::didFinish);
}

void UpdateDownloader::cancel()
{
    m_connection.reset();
    // A package being checked is still written to; its folder goes when the check ends.
    if (m_installing.isEmpty())
        removePrivateFolder();
    // With m_installing empty, a check still running ends in installerChecked() with a path that
    // no longer matches, and that removes its folder.
    m_privateFolder.clear();
    m_installing.clear();
}

void UpdateDownloader::didReceiveResponse(qint64 expectedSize)
{
    m_expectedDataSize = expectedSize;
}

void UpdateDownloader::didReceiveData(qint64 receivedSize)
{
    m_receivedData = receivedSize;
    // 512 bytes of 2048 give 0.25. A negative expected size gives a negative share, and a size of
    // 0 is divided as 1.
    if (auto* told = delegate())
        told->updateProgress(double(m_receivedData) / double(m_expectedDataSize == 0 ? 1 : m_expectedDataSize));
}

void UpdateDownloader::didFail()
{
    // Cleaning up first means that the delegate finds the folder gone, and can start a new
    // download from updateFailed() without it being cancelled here.
    cancel();
    if (auto* told = delegate())
        told->updateFailed();
}

void UpdateDownloader::didFinish()
{
    m_connection.reset();
    runInstaller(m_downloadPath);
}

void UpdateDownloader::runInstaller(const QString& path)
{
    // Unpacking and the signature check run on a worker; the dialog stays open until the package verifies.
    m_installing = path;
    const QString publicKey = InstallationSettings::value(QStringLiteral("UpdateSigningPublicKeyFile")).toString();
    BackgroundWork::start([self = QPointer<UpdateDownloader>(this), path, publicKey] {
        const bool verified = unpackAndVerify(path, publicKey);
        // Posted to the application object rather than to the downloader, so that it still runs,
        // and removes the folder, when the downloader has been destroyed meanwhile. self is tested
        // only there, not on the worker.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, path, verified] {
            if (self)
                self->installerChecked(path, verified);
            else
                QFileInfo(path).dir().removeRecursively();
        });
    });
}

bool UpdateDownloader::unpackAndVerify(const QString& path, const QString& publicKey)
{
    const SlowWork span("update unpack and signature check");
    const QDir folder = QFileInfo(path).dir();
    // A folder left by an earlier unpacking of the same archive goes first, so its files cannot
    // stand in for missing entries.
    QDir(folder.filePath(QStringLiteral("HalvornRecorder"))).removeRecursively();
    const QString package = folder.filePath(QString::fromLatin1(UpdateArchive::packageEntry));
    return UpdateArchive::unpack(path, folder.path()) &&
           PackageSignature::verifies(package, package + QStringLiteral(".sig"), publicKey);
}

void UpdateDownloader::installerChecked(const QString& path, bool verified)
{
    // Cancelled, or replaced by a new download, while it was checked: its folder goes.
    if (path != m_installing) {
        QFileInfo(path).dir().removeRecursively();
        return;
    }
    m_installing.clear();
    if (!verified) {
        removePrivateFolder();
        if (auto* told = delegate())
            told->updateFailed();
        return;
    }
    if (auto* told = delegate())
        told->updateCompleted();
    // The installer reads the package from the folder after the recorder has
    // quit, so the folder stays.
    m_privateFolder.clear();
    // Built from path, because m_privateFolder has just been cleared to keep cancel() and the
    // destructor from deleting the package.
    const QString package = QFileInfo(path).dir().filePath(QString::fromLatin1(UpdateArchive::packageEntry));
    QDesktopServices::openUrl(QUrl::fromLocalFile(package));
    if (m_quitApplication)
        m_quitApplication();
}

void UpdateDownloader::removePrivateFolder()
{
    // The test for empty matters: QDir takes an empty path as the current directory, which would
    // then be deleted.
    if (!m_privateFolder.isEmpty())
        QDir(m_privateFolder).removeRecursively();
    m_privateFolder.clear();
}
