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
// own, unpacks it and opens the installer package in it when its signature
// verifies; then asks the application to quit, so the package can replace it.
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
};
