#pragma once

#include "BaseLoginViewController.h"

#include <QPointer>

class QLabel;
class QPushButton;
#include <QTcpServer>
class QTcpSocket;

// Logs in through the server's web login in the default browser. A listener
// on the loopback interface, on a port the system picks, waits for the
// browser's callback, served only to the presenter's own processes; its
// request line carries the result. The browser gets a page that sends it on
// to the landing page. When somebody is logged in the sheet logs out, in the
// browser as well, and closes itself.
class LaunchBrowserLoginViewController : public BaseLoginViewController
{
    Q_OBJECT

public:
    // Connections that send no request line within this time are dropped.
    static constexpr int kRequestTimeoutMilliseconds = 30'000;
    static constexpr qsizetype kMaximumRequestLine = 8 * 1024;

    explicit LaunchBrowserLoginViewController(QWidget* parent = nullptr);
    ~LaunchBrowserLoginViewController() override;

    QLabel* messageLabel() const { return m_messageLabel; }
    quint16 listeningPort() const { return m_listeningPort; }
    const QString& landingPageUrl() const { return m_landingPageUrl; }
    QTcpServer* listenSocket() const { return m_listenSocket; }

    void cancelOperation() override { cancel(); }
    // The browser's page: a well-formed answer whose script replaces it with
    // the landing page.
    QByteArray redirectReplyMessage() const;

public slots:
    void cancel();

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    void startSocketServer();
    void launchBrowser();
    void acceptConnection();
    void readRequest(QTcpSocket* socket);
    void attemptLogin(const QString& requestLine);
    void stopListening();

    QLabel* m_messageLabel;
    QPushButton* m_cancelButton;
    quint16 m_listeningPort = 5050;
    QPointer<QTcpServer> m_listenSocket;
    QString m_landingPageUrl;
};
