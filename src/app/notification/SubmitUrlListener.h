#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Watches the uploader service's response file for a short while for the
// answer that belongs to one submitted presentation: the one whose start time
// lies within a second of ours. An answer left from an earlier submission is
// passed over.
class SubmitUrlListener : public std::enable_shared_from_this<SubmitUrlListener>
{
public:
    // The address of the presentation, and whether the server is the maker's hosted service.
    using Completion = std::function<void(const QString& presentationUrl, bool isHalvornCloud)>;

    static std::shared_ptr<SubmitUrlListener> create(const QDateTime& startTime);

    const QString serverResponseFile;
    const double sleepInterval = 0.25;
    const QDateTime startTime;
    Completion completion;

    // Polls on a worker thread until the answer is found or 5 s have passed;
    // the completion runs there, once, when the answer holds an address.
    void startListening();
    std::optional<QVariantMap> tryToGetUrl() const;
    bool listenerIsRunning() const { return m_listenerIsRunning; }

private:
    explicit SubmitUrlListener(const QDateTime& startTime);
    void poll();
    void answerFound(const QVariantMap& answer);

    std::atomic<bool> m_listenerIsRunning = false;
};
