/*
 * Answers what state the uploader service is in, which server it uses and whether it wants an
 * update, by blocking calls through the proxy. Status and address questions first check the
 * interface version and go no further when it differs. The completion forms move the blocking form
 * to a background thread. Only the status question has a timer here: the timer and the kept
 * completion belong to the GUI thread, and the background answer is posted back there. The object
 * must outlive its background work, which captures this.
 */
#include "UploaderStatusProvider.h"

#include "MainThread.h"
#include "SlowWork.h"
#include "UploaderProxy.h"
#include "UploaderUpdateActionResponder.h"

#include <QTimer>

namespace VorleskTavrin {

UploaderStatusProvider::UploaderStatusProvider(UploaderProxy& proxy) : m_proxy(&proxy) {}

// Defaulted here because the header only forward-declares QTimer, and unique_ptr needs the full
// type to delete it.
UploaderStatusProvider::~UploaderStatusProvider() = default;

UploaderStatusProvider& UploaderStatusProvider::sharedStatusProvider()
{
    static UploaderStatusProvider provider(UploaderProxy::sharedProxy());
    return provider;
}

UploaderVersioningProvider UploaderStatusProvider::versioningProvider() const
{
    return UploaderVersioningProvider(*m_proxy);
}

void UploaderStatusProvider::uploaderStatusWithCompletion(StatusCompletion completion)
{
    cancelTimer();
    // The capture copies the completion before the move below takes it; both copies may be called,
    // one by the answer and one by the time-out.
    MainThread::runInBackground([this, completion] { uploaderStatusSynchronousWithCompletion(completion); });
    m_timeoutBlock = std::move(completion);
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { uploaderStatusTimeout(); });
    m_timer->start(statusTimeoutMilliseconds);
}

void UploaderStatusProvider::uploaderStatusSynchronousWithCompletion(const StatusCompletion& completion)
{
    std::optional<TavrinError> unusableBecause;
    int status = Unusable;
    // isConnected() is asked only after the versions match; otherwise the status stays 0 and the
    // check's error goes along as the reason.
    if (versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(&unusableBecause))
        status = m_proxy->isConnected() ? Connected : NotConnected;
    // A QTimer must be stopped in its own thread, so stopping it is posted along with the
    // completion.
    MainThread::post([this, completion, status, unusableBecause] {
        cancelTimer();
        completion(status, unusableBecause);
    });
}

void UploaderStatusProvider::uploaderStatusTimeout()
{
    // The background call goes on after this, so its answer can still follow the 0 given here.
    if (m_timeoutBlock)
        m_timeoutBlock(Unusable, std::nullopt);
}

void UploaderStatusProvider::cancelTimer()
{
    if (m_timer)
        m_timer->stop();
}

QUrl UploaderStatusProvider::webAddress(const QString& server)
{
    return QUrl(QStringLiteral("https://%1/tavrin").arg(server));
}

QUrl UploaderStatusProvider::serverURLConnectedTo() const
{
    if (!versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(nullptr))
        return {};
    const QString server = m_proxy->currentServerUrl();
    if (server.isNull() || !m_proxy->isConnected())
        return {};
    return webAddress(server);
}

void UploaderStatusProvider::serverURLWithCompletion(URLCompletion completion) const
{
    MainThread::runInBackground([this, completion = std::move(completion)] { serverURLSynchronousWithCompletion(completion); });
}

void UploaderStatusProvider::serverURLSynchronousWithCompletion(const URLCompletion& completion) const
{
    if (!versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(nullptr)) {
        completion(QUrl());
        return;
    }
    // Unlike serverURLConnectedTo(), this gives the address without asking whether the service is
    // connected.
    const QString server = m_proxy->currentServerUrl();
    completion(server.isNull() ? QUrl() : webAddress(server));
}

void UploaderStatusProvider::updateActionForClientWithCompletion(BoolCompletion completion) const
{
    MainThread::runInBackground([this, completion = std::move(completion)] {
        updateActionForClientSynchronousWithCompletion(completion);
    });
}

void UploaderStatusProvider::updateActionForClientSynchronousWithCompletion(const BoolCompletion& completion) const
{
    const SlowWork call("asking the uploader service for an update action");
    // The service names no action that means an update is required.
    m_proxy->updateActionForClient();
    completion(false);
}

bool UploaderStatusProvider::updateRequiredByServer() const
{
    UploaderUpdateActionResponder responder;
    // The synchronous form calls back before it returns, so the local responder can be captured by
    // reference.
    updateActionForClientSynchronousWithCompletion([&responder](bool result) { responder.resultReceived(result); });
    return responder.result();
}

} // namespace VorleskTavrin
