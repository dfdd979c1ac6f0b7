#pragma once

#include "TavrinError.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

class UploaderProxy;

namespace VorleskTavrin {

class UploaderStatusProvider;

// Asks the providers about the service and the server once a minute and
// keeps the answers for the account view.
class ServerStatusUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int uploaderStatus READ uploaderStatus NOTIFY uploaderStatusChanged)
    Q_PROPERTY(QUrl serverURL READ serverURL NOTIFY serverURLChanged)
    Q_PROPERTY(bool updateRequired READ updateRequired NOTIFY updateRequiredChanged)
    Q_PROPERTY(bool isUpdatingStatus READ isUpdatingStatus NOTIFY isUpdatingStatusChanged)

public:
    static constexpr int statusIntervalMilliseconds = 60000;

    // The status provider and proxy default to the shared ones.
    explicit ServerStatusUpdater(UploaderStatusProvider* statusProvider = nullptr, UploaderProxy* proxy = nullptr,
                                 QObject* parent = nullptr);

    int uploaderStatus() const { return m_uploaderStatus; }
    QUrl serverURL() const { return m_serverURL; }
    bool updateRequired() const { return m_updateRequired; }
    std::optional<TavrinError> flexibleAPIError() const { return m_flexibleAPIError; }
    bool isUpdatingStatus() const { return m_isUpdatingStatus; }

    void startStatusUpdateTimer();
    void checkServerStatus();

    void uploaderStatusReturnedFromUploader(int status);
    void serverURLReturnedFromUploader(const QUrl& url);
    void updateActionForClientReturnedFromUploader(bool updateRequired);
    void flexibleAPIVersionForClientReturnedFromUploader(const QString& version, const std::optional<TavrinError>& error);

signals:
    void uploaderStatusChanged();
    void serverURLChanged();
    void updateRequiredChanged();
    void flexibleAPIErrorChanged();
    void isUpdatingStatusChanged();

private:
    // Runs on the GUI thread with the updater still there.
    static void onGuiThread(const QPointer<ServerStatusUpdater>& updater, std::function<void(ServerStatusUpdater&)> work);
    void finishWhenAllAnswered();

    UploaderStatusProvider* m_statusProvider;
    UploaderProxy* m_proxy;
    QTimer m_timer;
    int m_uploaderStatus = 0;
    QUrl m_serverURL;
    bool m_updateRequired = false;
    std::optional<TavrinError> m_flexibleAPIError;
    bool m_isUpdatingStatus = false;
    bool m_waitingForStatus = false;
    bool m_waitingForServerURL = false;
    bool m_waitingForUpdateAction = false;
    bool m_waitingForFlexibleAPIVersion = false;
};

} // namespace VorleskTavrin
