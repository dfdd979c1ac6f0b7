/*
 * Runs one HTTP download on a worker thread and reports back to the thread the object lives in.
 * The constructor starts run(), which creates the file, lets perform() drive curl and then posts
 * one end signal. During the transfer curl calls write() with each chunk and progress() at
 * intervals; both work on this object through the pointer given as callback data. Only m_cancelled
 * is shared between the threads, so it is atomic; the other transfer fields belong to the worker
 * alone.
 */
#include "CurlDownload.h"

#include "InstallationSettings.h"
#include "SlowWork.h"

#include <QFile>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// An idle connection is given up after this long; a slow one is not.
constexpr long idleSeconds = 10;

// 2 << 30 is 2147483648, one more than a 32-bit int holds, hence the qint64.
constexpr qint64 defaultSizeLimit = qint64(2) << 30;

// The most a download may bring when its answer announces no length: the
// installation's "UpdateDownloadSizeLimit" in bytes, 2 GiB unless set.
qint64 installedSizeLimit()
{
    // Text that is no number, a value too large for 64 bits, "0" and "-5" all fall back to the
    // default.
    bool isNumber = false;
    const qint64 limit =
        InstallationSettings::value(QStringLiteral("UpdateDownloadSizeLimit")).toLongLong(&isNumber);
    return isNumber && limit > 0 ? limit : defaultSizeLimit;
}

} // namespace

CurlDownload::CurlDownload(const QString& url, const QString& filePath, QObject* parent)
    : QObject(parent)
{
    // Started in the body, when the fields have their initial values, because run() uses them at
    // once. The strings are converted and copied here, so the worker never touches the caller's.
    m_thread = std::thread([this, address = url.toUtf8(), path = QFile::encodeName(filePath)] { run(address, path); });
}

CurlDownload::~CurlDownload()
{
    // The order matters: join() alone would wait for the whole transfer, and a std::thread
    // destroyed while joinable ends the program.
    cancel();
    m_thread.join();
}

void CurlDownload::run(const QByteArray& url, const QByteArray& filePath)
{
    // O_EXCL makes an existing file an error, so nothing is overwritten or written through a
    // planted link.
    m_file = ::open(filePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool downloaded = m_file >= 0 && perform(url);
    // A write error may only show at close, so a failing close turns the download into a failed
    // one.
    if (m_file >= 0 && ::close(m_file) != 0)
        downloaded = false;
    // m_file keeps its number after the close and here only tells that this call created the file.
    // A file that was there before is therefore not removed.
    if (m_file >= 0 && !downloaded)
        ::unlink(filePath.constData());
    post(downloaded ? &CurlDownload::finished : &CurlDownload::failed);
}

bool CurlDownload::perform(const QByteArray& url)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return false;
    m_curl = curl.get();
    // curl keeps this pointer without copying the list, so the list has to live until the transfer
    // is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(curl_slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache"),
        curl_slist_free_all);
    const QByteArray authority =
        QFile::encodeName(InstallationSettings::value(QStringLiteral("SslCertificateAuthorityFile")).toString());
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may not lead to another scheme, such as file:.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    // Without this an HTTP error page, say for a 404, would be stored as if it were the package.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, idleSeconds);
    // Below 1 byte per second for 10 seconds ends the transfer.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // Keeps curl from using signals for timeouts, which does not go well with threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // A server, or whoever stands in for it, must not fill the disk.
    m_sizeLimit = installedSizeLimit();
    // Refuses an answer that announces more than the limit; write() counts the bytes for the
    // others.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_sizeLimit));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CurlDownload::write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &CurlDownload::progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, this);
    // curl does not call the progress function unless this is switched off.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    if (!authority.isEmpty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, authority.constData());
    const SlowWork span("update download");
    // A cancel can come after the last callback, so the flag is read once more.
    const bool performed = curl_easy_perform(curl.get()) == CURLE_OK && !m_cancelled;
    // An answer without a body may never reach write(), so its length is announced here, still
    // ahead of finished().
    if (performed && !m_responded)
        announceResponse();
    return performed;
}

void CurlDownload::post(void (CurlDownload::*signal)())
{
    // A download already cancelled reports neither finished nor failed.
    if (!m_cancelled)
        QMetaObject::invokeMethod(this, [this, signal] { emit(this->*signal)(); }, Qt::QueuedConnection);
}

void CurlDownload::announceResponse()
{
    m_responded = true;
    curl_off_t expected = -1;
    curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    // With a limit of 2147483648 and an announced 5000, write() accepts 5000 bytes; with -1 the
    // limit stays.
    if (expected >= 0)
        m_sizeLimit = std::min(m_sizeLimit, qint64(expected));
    QMetaObject::invokeMethod(this, [this, expected] { emit response(expected); }, Qt::QueuedConnection);
}

size_t CurlDownload::write(char* bytes, size_t size, size_t count, void* object)
{
    auto* download = static_cast<CurlDownload*>(object);
    const size_t length = size * count;
    if (!download->m_responded)
        download->announceResponse();
    // Answering less than given ends the transfer as failed.
    if (download->m_cancelled || download->m_received + qint64(length) > download->m_sizeLimit ||
        ::write(download->m_file, bytes, length) != ssize_t(length))
        return 0;
    // The count is copied into the queued call, because m_received may have grown by the time it
    // runs.
    download->m_received += qint64(length);
    QMetaObject::invokeMethod(download, [download, received = download->m_received] { emit download->data(received); },
                              Qt::QueuedConnection);
    return length;
}

int CurlDownload::progress(void* object, long long, long long, long long, long long)
{
    // A non-zero answer makes curl abort, so a cancel also takes effect while no data arrives.
    return static_cast<CurlDownload*>(object)->m_cancelled ? 1 : 0;
}
