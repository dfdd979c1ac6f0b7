/*
 * Logs in through the default browser: the view listens on a loopback port, opens the login page
 * with that port in the address, and takes the result from the request with which the browser
 * comes back. viewDidAppear() starts both, and in that order, since the port must be known first.
 * acceptConnection() admits connections, readRequest() collects one complete head, answers it with
 * a redirect and closes the listener, and attemptLogin() acts on the result. If a presenter is
 * already logged in, launchBrowser() logs out instead and closes the sheet.
 */
#include "LaunchBrowserLoginViewController.h"

#include "InstallationSettings.h"
#include "LocalizedString.h"
#include "LoginAddresses.h"
#include "LoginManager.h"
#include "LoopbackPeer.h"
#include "StringConversions.h"
#include "WebAddress.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// The address as a script string: everything but plain URL characters is
// escaped, so no address can end the string or the script.
QString scriptString(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            escaped += c;
        else if (QStringLiteral(":/.?=&-_~%#+,;@!*()[]$").contains(c))
            escaped += c;
        else
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}
} // namespace

// The landing page starts out as the installation's default; startSocketServer() replaces it when
// LoginAddresses names one.
LaunchBrowserLoginViewController::LaunchBrowserLoginViewController(QWidget* parent)
    : BaseLoginViewController(parent), m_messageLabel(new QLabel(this)),
      m_cancelButton(new QPushButton(LocalizedString::fromTable(LocalizedString::tavrinTable, "Cancel", "Cancel"), this)),
      m_landingPageUrl(InstallationSettings::value(QStringLiteral("DefaultLandingPageUrl")).toString())
{
    setObjectName(QStringLiteral("launchBrowserLogin"));
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setMinimumWidth(360);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_messageLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &LaunchBrowserLoginViewController::cancel);
}

LaunchBrowserLoginViewController::~LaunchBrowserLoginViewController()
{
    stopListening();
}

void LaunchBrowserLoginViewController::viewWillAppear()
{
    // With a presenter logged in the sheet is about to log out, so the message would be wrong.
    if (!LoginManager::shared().loggedInPresenter())
        m_messageLabel->setText(LocalizedString::fromTable(LocalizedString::tavrinTable,
                                                           "Continue logging in through your default browser.",
                                                           "continue logging in with your browser message"));
}

void LaunchBrowserLoginViewController::viewDidAppear()
{
    startSocketServer();
    launchBrowser();
}

// Closes the sheet without loginCompleted(), so no login is announced; the destructor closes the
// listener.
void LaunchBrowserLoginViewController::cancel()
{
    dismiss();
}

void LaunchBrowserLoginViewController::startSocketServer()
{
    const QString landingPage = LoginAddresses::landingPageUrl(false);
    if (!landingPage.isEmpty())
        m_landingPageUrl = landingPage;
    m_listenSocket = new QTcpServer(this);
    connect(m_listenSocket, &QTcpServer::newConnection, this, &LaunchBrowserLoginViewController::acceptConnection);
    // Port 0 lets the system choose a free one, which serverPort() then tells.
    if (m_listenSocket->listen(QHostAddress::LocalHost, 0)) {
        m_listeningPort = m_listenSocket->serverPort();
        return;
    }
    std::printf("error listening on port %u - %s\n", unsigned(m_listeningPort),
                qPrintable(m_listenSocket->errorString()));
    std::fflush(stdout);
}

void LaunchBrowserLoginViewController::launchBrowser()
{
    QString suffix;
    // Remembered before logout(), after which there is no presenter left to ask about; the end of
    // the method still needs it.
    const bool loggedOut = bool(LoginManager::shared().loggedInPresenter());
    if (loggedOut) {
        LoginManager::shared().logout();
        suffix = QStringLiteral("&logout=true");
    }
    const QString loginPage = LoginAddresses::halvornLoginUrl(true);
    if (loginPage.isEmpty())
        return;
    // A page with port 49152 and a logout gives "?apiKey=...&port=49152&logout=true" after its
    // address. Strict mode rejects a malformed address instead of repairing it.
    const QUrl address(loginPage + QStringLiteral("?apiKey=") + LoginManager::tavrinApiKey() +
                           QStringLiteral("&port=") + QString::number(m_listeningPort) + suffix,
                       QUrl::StrictMode);
    if (!address.isValid())
        return;
    // After a logout there is no callback to wait for. The dismissal is put off to the event loop,
    // as this runs while the sheet is still appearing.
    if (QDesktopServices::openUrl(address) && loggedOut)
        QTimer::singleShot(0, this, &ViewController::dismiss);
}

void LaunchBrowserLoginViewController::acceptConnection()
{
    // One signal can stand for several connections, so the queue is emptied. Each socket is taken
    // from the server, its parent until then: stopListening() deletes the server and would delete
    // the socket still sending its reply.
    while (QTcpSocket* socket = m_listenSocket ? m_listenSocket->nextPendingConnection() : nullptr) {
        // Only the presenter's own processes are served; the listener goes once
        // a request is read, and every other connection with it.
        socket->setParent(this);
        if (!LoopbackPeer::admit(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The handler below belongs to the view and can outlive the socket, hence the guarded
        // pointer.
        QPointer<QTcpSocket> guarded(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, guarded] {
            if (guarded)
                readRequest(guarded);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Ends connections that never send a complete request. The socket is the timer's context,
        // so the timer dies with it.
        QTimer::singleShot(kRequestTimeoutMilliseconds, socket, [socket] { socket->abort(); });
    }
}

void LaunchBrowserLoginViewController::readRequest(QTcpSocket* socket)
{
    // peek() leaves the bytes in place, so a request that arrives in pieces is seen from its start
    // at each call until its head is complete.
    const QByteArray received = socket->peek(socket->bytesAvailable());
    const qsizetype lineEnd = received.indexOf("\r\n");
    // Two cases: the line has not ended and is already too long, or its end was found beyond the
    // limit.
    if ((lineEnd < 0 && received.size() > kMaximumRequestLine) || lineEnd > kMaximumRequestLine) {
        socket->abort();
        return;
    }
    if (!received.contains("\r\n\r\n")) {
        // The head's fields count against the same kind of limit.
        if (received.size() > 8 * kMaximumRequestLine)
            socket->abort();
        return;
    }
    const QByteArray line = received.left(lineEnd);
    QString requestLine = QString::fromUtf8(line);
    // Decoding replaces invalid UTF-8, so only valid bytes survive the way there and back
    // unchanged.
    if (requestLine.toUtf8() != line)
        return;
    socket->readAll();
    socket->write(redirectReplyMessage());
    // Closes only after the reply just queued has been sent; abort() would discard it.
    socket->disconnectFromHost();
    stopListening();
    // acceptConnection() made the sockets direct children of the view, so they are found here. The
    // one with the pending reply is left out.
    for (QTcpSocket* other : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        if (other != socket)
            other->abort();
    // Comes last, because a finished login closes the sheet and the reply has to be on its way by
    // then.
    attemptLogin(requestLine);
}

void LaunchBrowserLoginViewController::stopListening()
{
    if (m_listenSocket)
        m_listenSocket->close();
    delete m_listenSocket;
}

void LaunchBrowserLoginViewController::attemptLogin(const QString& requestLine)
{
    const QMap<QString, QString> results = LoginManager::parsedResultsFromSocketServerMessage(requestLine);
    // Requests that are no login result, such as one for an icon, end here and leave the sheet
    // open.
    if (!results.contains(QStringLiteral("success")))
        return;
    if (!StringConversions::boolValue(results.value(QStringLiteral("success")))) {
        if (results.contains(QStringLiteral("error")))
            loginCompleted(false, results.value(QStringLiteral("error")));
        return;
    }
    // In the order of login()'s arguments, which are taken by index below. A result lacking any of
    // them logs nobody in.
    const QStringList keys{QStringLiteral("username"), QStringLiteral("email"), QStringLiteral("displayname"),
                           QStringLiteral("authcode")};
    for (const QString& key : keys)
        if (!results.contains(key))
            return;
    // The browser has the focus at this point, so the recorder's window is brought back to the
    // front.
    window()->raise();
    window()->activateWindow();
    // Must precede loginCompleted(), which reads the logged-in presenter to apply the audio
    // settings.
    LoginManager::shared().login(results.value(keys[0]), results.value(keys[1]), results.value(keys[2]),
                                 results.value(keys[3]));
    loginCompleted(true, QString());
}

QByteArray LaunchBrowserLoginViewController::redirectReplyMessage() const
{
    const QString defaultPage = InstallationSettings::value(QStringLiteral("DefaultLandingPageUrl")).toString();
    // Takes the first of the two that is a web address. With neither, the page stays empty and
    // redirects nowhere.
    const QString landing = WebAddress::isWebAddress(QUrl(m_landingPageUrl, QUrl::StrictMode)) ? m_landingPageUrl
                            : WebAddress::isWebAddress(QUrl(defaultPage, QUrl::StrictMode))    ? defaultPage
                                                                                                 : QString();
    QByteArray body = "<html><body>";
    if (!landing.isEmpty())
        body += "<script type=\"text/javascript\">window.location.replace(\"" + scriptString(landing).toUtf8() +
                "\");</script>";
    body += "</body></html>";
    // The length counts the bytes of the finished body; without a script that is 26.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
