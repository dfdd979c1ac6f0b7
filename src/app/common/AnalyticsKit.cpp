/*
 * Stores each tracked event as a JSON file and has one worker thread send the files by HTTP POST
 * in name order. The tracking calls end in queueEvent(), which writes the file, sets m_pending and
 * wakes run(); that has postQueuedEvents() walk the folder and post() send one body at a time.
 * m_mutex guards the folder, the configuration and the run flags, but is released during network
 * work so that a slow server does not hold up tracking. A folder must be set before events are
 * accepted, and a URL before they are sent.
 */
#include "AnalyticsKit.h"

#include "InstallationSettings.h"
#include "SlowWork.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QVariant>

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace {
constexpr char kQueueFolder[] = "AnalyticsEvents";

// curl takes a count other than the full one as a write error; without a callback it would print
// the reply to standard output.
size_t discardReply(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Anything but 0 makes the transfer end at once with CURLE_ABORTED_BY_CALLBACK.
int abandonWhenGivingUp(void* givingUp, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(givingUp)->load() ? 1 : 0;
}
} // namespace

AnalyticsKit::AnalyticsKit() = default;

AnalyticsKit::~AnalyticsKit()
{
    stopWithSync(false);
}

// m_queueDirectory changes only once the folder exists, so after a failure an earlier queue stays
// in use. A folder of /data queues in /data/AnalyticsEvents.
int AnalyticsKit::setFilePath(const std::optional<QString>& folder)
{
    if (!folder || folder->isEmpty())
        return kFailed;
    const QString queue = *folder + u'/' + QLatin1String(kQueueFolder);
    if (!QDir().mkpath(queue))
        return kFailed;
    std::scoped_lock lock(m_mutex);
    m_queueDirectory = queue;
    return kOK;
}

int AnalyticsKit::createConfigWithURL(const QString& url, const QString& productID, const QString& productVersion,
                                      const QString& productBuildNumber, bool)
{
    std::scoped_lock lock(m_mutex);
    m_config = Config{url, productID, productVersion, productBuildNumber};
    return kOK;
}

int AnalyticsKit::setProductEdition(const QString& edition)
{
    std::scoped_lock lock(m_mutex);
    m_edition = edition;
    return kOK;
}

QString AnalyticsKit::productEdition() const
{
    std::scoped_lock lock(m_mutex);
    return m_edition;
}

QString AnalyticsKit::queueDirectory() const
{
    std::scoped_lock lock(m_mutex);
    return m_queueDirectory;
}

int AnalyticsKit::startWithSync(bool)
{
    std::scoped_lock lock(m_mutex);
    // Assigning to m_worker while it is still joinable would end the program, so a second start
    // does nothing.
    if (m_running)
        return kOK;
    m_running = true;
    // Pending from the start, so events left by an earlier run go out without waiting for a new
    // one.
    m_pending = true;
    m_worker = std::thread(&AnalyticsKit::run, this);
    return kOK;
}

int AnalyticsKit::stopWithSync(bool sync)
{
    {
        // Changed under the lock so that the worker cannot miss it between testing its condition
        // and falling asleep. The lock is let go before the join, since the worker needs it to
        // leave run().
        std::scoped_lock lock(m_mutex);
        m_running = false;
    }
    // Without a sync nothing waits for the network: a post under way is
    // given up, and its event stays queued for the next run.
    m_givingUp = !sync;
    m_wake.notify_all();
    if (m_worker.joinable()) {
        // Given up, a post ends at curl's next progress call; synced, it may take the whole time-out.
        [[maybe_unused]] const std::optional<SlowWork> span =
            sync ? std::optional<SlowWork>(std::in_place, "analytics post at quit") : std::nullopt;
        // postQueuedEvents() does not look at m_running, so with a sync this waits until the round
        // under way is through or a post fails.
        m_worker.join();
    }
    m_givingUp = false;
    return kOK;
}

int AnalyticsKit::trackEventWithCategory(const std::optional<QString>& category, const QString& eventName,
                                         const std::optional<QString>&, bool)
{
    return queueEvent(category, eventName, QVariant());
}

int AnalyticsKit::trackEventWithCategory(const std::optional<QString>& category, const QString& eventName,
                                         double customNum, const std::optional<QString>&, bool)
{
    return queueEvent(category, eventName, customNum);
}

int AnalyticsKit::trackEventWithCategory(const std::optional<QString>& category, const QString& eventName,
                                         const QString& customText, const std::optional<QString>&, bool)
{
    return queueEvent(category, eventName, customText);
}

int AnalyticsKit::queueEvent(const std::optional<QString>& category, const QString& eventName, const QVariant& value)
{
    std::unique_lock lock(m_mutex);
    if (m_queueDirectory.isEmpty())
        return kFailed;
    QJsonObject event{{QStringLiteral("event"), eventName},
                      {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (category)
        event.insert(QStringLiteral("category"), *category);
    if (value.typeId() == QMetaType::Double)
        event.insert(QStringLiteral("number"), value.toDouble());
    else if (value.isValid())
        event.insert(QStringLiteral("text"), value.toString());
    if (m_config) {
        event.insert(QStringLiteral("productId"), m_config->productID);
        event.insert(QStringLiteral("version"), m_config->productVersion);
        event.insert(QStringLiteral("build"), m_config->productBuildNumber);
    }
    event.insert(QStringLiteral("edition"), m_edition);
    // Names sort in the order the events came.
    const QString name = QStringLiteral("%1-%2.json")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
                             .arg(++m_eventCounter, 8, 10, QLatin1Char('0'));
    // Zero padding makes text order match number order: the first event at 1700000000000 ms is
    // 001700000000000-00000001.json, and the counter separates events of the same millisecond.
    // QSaveFile renames the finished file into place on commit, so the worker does not pick up a
    // half-written one.
    QSaveFile file(m_queueDirectory + u'/' + name);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(QJsonDocument(event).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
    m_pending = true;
    lock.unlock();
    m_wake.notify_all();
    return written ? kOK : kFailed;
}

void AnalyticsKit::run()
{
    std::unique_lock lock(m_mutex);
    while (m_running) {
        m_wake.wait(lock, [this] { return !m_running || m_pending; });
        if (!m_running)
            break;
        // Cleared before the folder is read: an event queued during the posting sets it again, and
        // the loop goes round once more instead of sleeping.
        m_pending = false;
        lock.unlock();
        const bool delivered = postQueuedEvents();
        lock.lock();
        // Only a stop cuts this pause short; a new event does not. Setting m_pending afterwards
        // makes the loop try again even if no further event comes.
        if (!delivered)
            m_wake.wait_for(lock, m_retryInterval, [this] { return !m_running; });
        if (!delivered)
            m_pending = true;
    }
}

bool AnalyticsKit::postQueuedEvents()
{
    QString queue, url;
    {
        std::scoped_lock lock(m_mutex);
        queue = m_queueDirectory;
        url = m_config ? m_config->url : QString();
    }
    // Nothing to do counts as delivered, so run() sleeps instead of retrying on a timer.
    if (queue.isEmpty() || url.isEmpty())
        return true;
    const QDir folder(queue);
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile event(folder.filePath(name));
        if (!event.open(QIODevice::ReadOnly))
            continue;
        // The first failure ends the round and keeps this event and those after it, so they go out
        // in order later.
        if (!post(url, event.readAll()))
            return false;
        event.remove();
    }
    return true;
}

bool AnalyticsKit::post(const QString& url, const QByteArray& body) const
{
    const SlowWork span("analytics network post");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return false;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    const QByteArray address = url.toUtf8();
    const QByteArray authority =
        QFile::encodeName(InstallationSettings::value(QStringLiteral("SslCertificateAuthorityFile")).toString());
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // curl keeps only the pointer, so the body must outlive the transfer. The size is given
    // because curl would otherwise measure the body as a C string.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discardReply);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, abandonWhenGivingUp);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &m_givingUp);
    // curl calls the progress function only when this is 0; without those calls a stop could not
    // break off a transfer.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    if (!authority.isEmpty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, authority.constData());
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        return false;
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // A finished transfer is not yet an accepted event: a 500, or a redirect, which curl does not
    // follow unless told to, leaves it queued.
    return status >= 200 && status < 300;
}
