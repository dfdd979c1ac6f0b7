#pragma once

#include <QString>
#include <QVariantList>

#include <chrono>
#include <optional>

// The client end of the channel. Every call opens a connection of its own,
// so calls from several threads never share one. A call that waits for its
// reply blocks at most the reply time-out.
class IpcClient
{
public:
    static constexpr std::chrono::milliseconds defaultReplyTimeout{5000};

    explicit IpcClient(QString socketPath, std::chrono::milliseconds replyTimeout = defaultReplyTimeout);

    // The reply's values; nothing when the service cannot be reached, refuses
    // the call or does not reply in time.
    std::optional<QVariantList> call(const QString& operation, const QVariantList& arguments,
                                     QString* error = nullptr) const;
    // A one-way call: true once the message is handed to the service.
    bool send(const QString& operation, const QVariantList& arguments, QString* error = nullptr) const;

private:
    QString m_socketPath;
    std::chrono::milliseconds m_replyTimeout;
};
