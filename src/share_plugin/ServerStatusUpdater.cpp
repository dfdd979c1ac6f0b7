#include "ServerStatusUpdater.h"

#include "MainThread.h"
#include "UploaderProxy.h"
#include "UploaderStatusProvider.h"
#include "UploaderVersioningProvider.h"

#include <QPointer>

namespace VorleskTavrin {

ServerStatusUpdater::ServerStatusUpdater(UploaderStatusProvider* statusProvider, UploaderProxy* proxy, QObject* parent)
    : QObject(parent),
      m_statusProvider(statusProvider ? statusProvider : &UploaderStatusProvider::sharedStatusProvider()),
      m_proxy(proxy ? proxy : &UploaderProxy::sharedProxy())
{
    connect(&m_timer, &QTimer::timeout, this, &ServerStatusUpdater::checkServerStatus);
}

void ServerStatusUpdater::startStatusUpdateTimer()
{
    m_timer.start(statusIntervalMilliseconds);
    checkServerStatus();
}

void ServerStatusUpdater::onGuiThread(const QPointer<ServerStatusUpdater>& updater,
                                      std::function<void(ServerStatusUpdater&)> work)
{
    MainThread::post([updater, work = std::move(work)] {
        if (updater)
            work(*updater);
    });
}

void ServerStatusUpdater::checkServerStatus()
{
    if (m_isUpdatingStatus)
        return;
    m_isUpdatingStatus = true;
    emit isUpdatingStatusChanged();
    m_waitingForStatus = m_waitingForServerURL = m_waitingForUpdateAction = m_waitingForFlexibleAPIVersion = true;
    const QPointer<ServerStatusUpdater> updater(this);
    m_statusProvider->uploaderStatusWithCompletion([updater](int status, const std::optional<TavrinError>&) {
        if (updater)
            updater->uploaderStatusReturnedFromUploader(status);
    });
    m_statusProvider->serverURLWithCompletion([updater](const QUrl& url) {
        onGuiThread(updater, [url](ServerStatusUpdater& self) { self.serverURLReturnedFromUploader(url); });
    });
    m_statusProvider->updateActionForClientWithCompletion([updater](bool required) {
        onGuiThread(updater, [required](ServerStatusUpdater& self) {
            self.updateActionForClientReturnedFromUploader(required);
        });
    });
    UploaderVersioningProvider(*m_proxy).flexibleAPIVersionWithCompletion(
        [updater](const QString& version, const std::optional<TavrinError>& error) {
            onGuiThread(updater, [version, error](ServerStatusUpdater& self) {
                self.flexibleAPIVersionForClientReturnedFromUploader(version, error);
            });
        });
}

void ServerStatusUpdater::uploaderStatusReturnedFromUploader(int status)
{
    if (status != m_uploaderStatus) {
        m_uploaderStatus = status;
        emit uploaderStatusChanged();
    }
    m_waitingForStatus = false;
    finishWhenAllAnswered();
}

void ServerStatusUpdater::serverURLReturnedFromUploader(const QUrl& url)
{
    m_serverURL = url;
    emit serverURLChanged();
    m_waitingForServerURL = false;
    finishWhenAllAnswered();
}

void ServerStatusUpdater::updateActionForClientReturnedFromUploader(bool updateRequired)
{
    m_updateRequired = updateRequired;
    emit updateRequiredChanged();
    m_waitingForUpdateAction = false;
    finishWhenAllAnswered();
}

void ServerStatusUpdater::flexibleAPIVersionForClientReturnedFromUploader(const QString&,
                                                                          const std::optional<TavrinError>& error)
{
    m_flexibleAPIError = error;
    emit flexibleAPIErrorChanged();
    m_waitingForFlexibleAPIVersion = false;
    finishWhenAllAnswered();
}

void ServerStatusUpdater::finishWhenAllAnswered()
{
    if (m_waitingForStatus || m_waitingForServerURL || m_waitingForUpdateAction || m_waitingForFlexibleAPIVersion)
        return;
    m_isUpdatingStatus = false;
    emit isUpdatingStatusChanged();
}

} // namespace VorleskTavrin
