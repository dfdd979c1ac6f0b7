#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// The usage-analytics client. Events are queued as JSON files in the kit's
// data folder, from any thread; between start and stop a worker posts them to
// the call-home address and removes each one the server took (2xx). Nothing
// is posted outside a start, so a recorder that never starts the kit sends
// nothing, not even what was queued earlier. Results are status codes; 1 is
// success.
class AnalyticsKit
{
public:
    static constexpr int kOK = 1;
    static constexpr int kFailed = 0;

    AnalyticsKit();
    ~AnalyticsKit();
    AnalyticsKit(const AnalyticsKit&) = delete;
    AnalyticsKit& operator=(const AnalyticsKit&) = delete;

    int setFilePath(const std::optional<QString>& folder);
    int createConfigWithURL(const QString& url, const QString& productID, const QString& productVersion,
                            const QString& productBuildNumber, bool multiSessionEnabled);
    int setProductEdition(const QString& edition);
    int startWithSync(bool sync);
    // With sync, lets a post under way finish; without, gives it up at once,
    // its event left queued for the next start.
    int stopWithSync(bool sync);

    int trackEventWithCategory(const std::optional<QString>& category, const QString& eventName,
                               const std::optional<QString>& sessionID, bool allowExtendedNames);
    int trackEventWithCategory(const std::optional<QString>& category, const QString& eventName, double customNum,
                               const std::optional<QString>& sessionID, bool allowExtendedNames);
    int trackEventWithCategory(const std::optional<QString>& category, const QString& eventName,
                               const QString& customText, const std::optional<QString>& sessionID,
                               bool allowExtendedNames);

    QString productEdition() const;
    // Where queued events wait; empty until a folder is set.
    QString queueDirectory() const;
    // How long the worker waits after a failed post before it tries again.
    void setRetryInterval(std::chrono::milliseconds interval) { m_retryInterval = interval; }

private:
    struct Config {
        QString url;
        QString productID;
        QString productVersion;
        QString productBuildNumber;
    };

    int queueEvent(const std::optional<QString>& category, const QString& eventName, const QVariant& value);
    void run();
    // Posts every queued event; false when one could not be delivered.
    bool postQueuedEvents();
    bool post(const QString& url, const QByteArray& body) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_queueDirectory;
    std::optional<Config> m_config;
    QString m_edition;
    quint64 m_eventCounter = 0;
    bool m_running = false;
    bool m_pending = false;
    // Set while a stop without a sync waits for the worker.
    std::atomic<bool> m_givingUp = false;
    std::chrono::milliseconds m_retryInterval{30'000};
    std::thread m_worker;
};
