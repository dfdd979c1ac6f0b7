#pragma once

#include "TavrinError.h"
#include "TavrinAuthenticationInfo.h"

#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QWidget>

#include <memory>
#include <optional>

class QTcpSocket;

namespace Ui {
class LaunchBrowserLoginViewController;
}

namespace VorleskTavrin {

class LoginViewResponderProtocol;

// Logs in through the server's web login in the user's default browser. A
// one-shot listener on the loopback interface, on a port the system picks,
// takes the browser's callback from the presenter's own processes alone,
// whose request line carries the result; the browser is sent on to the
// landing page.
class LaunchBrowserLoginViewController : public QWidget
{
    Q_OBJECT

public:
    // A browser's request line is far shorter; a longer one is not a callback.
    static constexpr qsizetype maximumRequestLine = 8 * 1024;
    static constexpr qsizetype maximumRequestHead = 64 * 1024;

    explicit LaunchBrowserLoginViewController(LoginViewResponderProtocol* delegate, bool shouldLogout = false,
                                              QWidget* parent = nullptr);
    ~LaunchBrowserLoginViewController() override;

    quint16 port() const { return m_port; }
    bool isListening() const { return m_listenerSocket && m_listenerSocket->isListening(); }
    const QString& landingPageUrl() const { return m_landingPageUrl; }
    QByteArray redirectReplyString() const;
    QUrl loginAddress() const;
    // The callback's parameters, values still percent-encoded.
    static QMap<QString, QString> parametersOfRequestLine(const QString& requestLine);

public slots:
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void viewDidLoad();
    void startSocketServer();
    void openBrowser();
    void acceptConnections();
    void readRequestHead(QTcpSocket* socket);
    void handleRequestLine(const QString& requestLine);
    void logIn(const QMap<QString, QString>& parameters);
    void loginAnswered(const TavrinAuthenticationInfoPtr& authInfo, const std::optional<TavrinError>& error);
    void stopListening();

    std::unique_ptr<Ui::LaunchBrowserLoginViewController> m_ui;
    LoginViewResponderProtocol* m_delegate;
    bool m_shouldLogout;
    QPointer<QTcpServer> m_listenerSocket;
    quint16 m_port = 0;
    QString m_landingPageUrl;
};

} // namespace VorleskTavrin
