#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class CurlDownload;
class UpdateDownloaderDelegate;

// Fetches the client package the server named into a folder of the user's
// own, unpacks it and checks its signature on a worker, and only then tells
// the delegate: completed, and the installer package opened and the
// application asked to quit so the package can replace it; or failed, and the
// download removed.
class UpdateDownloader : public QObject
{
    Q_OBJECT

public:
    explicit UpdateDownloader(std::function<void()> quitApplication, QObject* parent = nullptr);
    ~UpdateDownloader() override;

    // Held weakly: the delegate is a QObject, and one destroyed is not told.
    void setDelegate(UpdateDownloaderDelegate* delegate);
    void downloadUpdate();
    // Stops the running download and removes what it wrote.
    void cancel();
    void runInstaller(const QString& path);

private:
    void didReceiveResponse(qint64 expectedSize);
    void didReceiveData(qint64 receivedSize);
    void didFail();
    void didFinish();
    static bool unpackAndVerify(const QString& path, const QString& publicKey);
    void installerChecked(const QString& path, bool verified);
    void removePrivateFolder();
    UpdateDownloaderDelegate* delegate() const;

    std::function<void()> m_quitApplication;
    UpdateDownloaderDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    std::unique_ptr<CurlDownload> m_connection;
    qint64 m_receivedData = 0;
    QUrl m_downloadURL;
    qint64 m_expectedDataSize = 1;
    QString m_privateFolder;
    QString m_downloadPath;
    // The download whose package a worker is checking; empty when none is, or it was cancelled.
    QString m_installing;
};
