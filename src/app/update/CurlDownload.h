#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

// One download with libcurl on a thread of its own, written into a new file
// readable by the user alone, up to a size limit; a failed download leaves no
// file. Its signals arrive on the thread the object
// lives in; none arrives once it is destroyed.
class CurlDownload : public QObject
{
    Q_OBJECT

public:
    CurlDownload(const QString& url, const QString& filePath, QObject* parent = nullptr);
    // Cancels a download still running and waits for its thread.
    ~CurlDownload() override;

    void cancel() { m_cancelled = true; }

signals:
    // The length the response announces, -1 when it announces none.
    void response(qint64 expectedSize);
    void data(qint64 receivedSize);
    void failed();
    void finished();

private:
    void run(const QByteArray& url, const QByteArray& filePath);
    bool perform(const QByteArray& url);
    void announceResponse();
    void post(void (CurlDownload::*signal)());
    static size_t write(char* bytes, size_t size, size_t count, void* download);
    static int progress(void* download, long long, long long, long long, long long);

    std::atomic<bool> m_cancelled{false};
    int m_file = -1;
    void* m_curl = nullptr;
    bool m_responded = false;
    qint64 m_received = 0;
    // The length the answer announced, else the installation's limit.
    qint64 m_sizeLimit = 0;
    std::thread m_thread;
};
