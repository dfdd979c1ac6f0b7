#pragma once

#include "TavrinError.h"
#include "UploaderVersioningProvider.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class UploaderProxy;

namespace VorleskTavrin {

// The uploader service's state as the plug-in shows it. Asked from the GUI
// thread; its time-out timer lives there.
class UploaderStatusProvider
{
public:
    enum Status : int { Unusable = 0, Connected = 1, NotConnected = 2 };
    // With status 0, why the service cannot be used, as its interface check
    // says (no answer at all, or versions that differ); nothing when no
    // answer came in time.
    using StatusCompletion = std::function<void(int status, const std::optional<TavrinError>& unusableBecause)>;
    using URLCompletion = std::function<void(const QUrl& url)>;
    using BoolCompletion = std::function<void(bool result)>;

    static constexpr int statusTimeoutMilliseconds = 10000;

    explicit UploaderStatusProvider(UploaderProxy& proxy);
    ~UploaderStatusProvider();
    static UploaderStatusProvider& sharedStatusProvider();
    UploaderVersioningProvider versioningProvider() const;

    // Calls the completion on the GUI thread: with 0 when no answer came in
    // time, and with the answer whenever it comes.
    void uploaderStatusWithCompletion(StatusCompletion completion);
    void uploaderStatusSynchronousWithCompletion(const StatusCompletion& completion);
    void uploaderStatusTimeout();
    void cancelTimer();

    QUrl serverURLConnectedTo() const;
    void serverURLWithCompletion(URLCompletion completion) const;
    void serverURLSynchronousWithCompletion(const URLCompletion& completion) const;
    void updateActionForClientWithCompletion(BoolCompletion completion) const;
    void updateActionForClientSynchronousWithCompletion(const BoolCompletion& completion) const;
    bool updateRequiredByServer() const;

private:
    static QUrl webAddress(const QString& server);

    UploaderProxy* m_proxy;
    std::unique_ptr<QTimer> m_timer;
    StatusCompletion m_timeoutBlock;
};

} // namespace VorleskTavrin
