/*
 * Starts a loopback listener, opens the login page in the browser with the listener's port in the
 * address, and waits for the browser to call back. Each admitted connection is sent the redirect
 * page at once; its request is then read, and the first complete head with a readable line ends
 * the listening. The parameters of that line lead to a login with the authentication provider, to
 * an alert, or to nothing. The provider's answer is posted to the main thread, where it reaches
 * the delegate or is shown as an error.
 */
#include "LaunchBrowserLoginViewController.h"

#include "ui_LaunchBrowserLoginViewController.h"

#include "FilePaths.h"
#include "InstallationSettings.h"
#include "LoginViewResponderProtocol.h"
#include "LoopbackPeer.h"
#include "MainThread.h"
#include "NSStringCategory.h"
#include "PluginAlert.h"
#include "PluginBundle.h"
#include "PluginNotifier.h"
#include "Preferences.h"
#include "PropertyList.h"
#include "UploaderAuthenticationProvider.h"

#include <QDesktopServices>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace VorleskTavrin {

namespace {
// The address as a script string: anything but plain address characters is
// escaped, so no address can end the string or the script.
QString scriptString(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        const bool plain = (c.isLetterOrNumber() && c.unicode() < 0x80) || QStringLiteral(":/.?=&-_~%#+,;@!*()[]$").contains(c);
        escaped += plain ? QString(c) : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

QString percentDecoded(const QString& value)
{
    return QUrl::fromPercentEncoding(value.toUtf8());
}

// Gives an empty string if the property list can't be read or has no apiKey.
QString clientApiKey()
{
    return PropertyList::readDictionary(FilePaths::uploaderPlistPath())
        .value_or(QVariantMap())
        .value(QStringLiteral("apiKey"))
        .toString();
}
} // namespace

// Listening and the opening of the browser begin here, before the view is shown. The delegate is
// not owned: it may be null, and otherwise must live as long as the view can still get an answer.
LaunchBrowserLoginViewController::LaunchBrowserLoginViewController(LoginViewResponderProtocol* delegate,
                                                                   bool shouldLogout, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::LaunchBrowserLoginViewController>()), m_delegate(delegate),
      m_shouldLogout(shouldLogout)
{
    m_ui->setupUi(this);
    m_ui->cancelButton->setText(PluginBundle::localized("Cancel"));
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &LaunchBrowserLoginViewController::cancel);
    viewDidLoad();
}

// Defined here because the header only declares the Ui class, and its unique_ptr needs the full
// type to delete it.
LaunchBrowserLoginViewController::~LaunchBrowserLoginViewController()
{
    stopListening();
}

void LaunchBrowserLoginViewController::viewDidLoad()
{
    m_ui->progressSpinner->setMaximum(0);
    // The listener must come first: the address given to the browser contains the port it was
    // assigned.
    startSocketServer();
    openBrowser();
}

void LaunchBrowserLoginViewController::showEvent(QShowEvent* event)
{
    // For a logout the label keeps the text it has from the form.
    if (!m_shouldLogout)
        m_ui->messageLabel->setText(PluginBundle::localized("Continue logging in through your default browser."));
    QWidget::showEvent(event);
}

void LaunchBrowserLoginViewController::hideEvent(QHideEvent* event)
{
    m_ui->progressSpinner->setMaximum(1);
    QWidget::hideEvent(event);
}

// Only posts the notice. The listener goes on until a callback arrives or the view is destroyed.
void LaunchBrowserLoginViewController::cancel()
{
    PluginNotifier::defaultCenter().post(QStringLiteral("cancelButtonPressed"));
}

void LaunchBrowserLoginViewController::startSocketServer()
{
    // The user's preference goes before the installation's default.
    m_landingPageUrl = Preferences::loginLandingPage();
    if (m_landingPageUrl.isEmpty())
        m_landingPageUrl = InstallationSettings::value(QStringLiteral("DefaultLandingPageUrl")).toString();
    m_listenerSocket = new QTcpServer(this);
    connect(m_listenerSocket, &QTcpServer::newConnection, this, &LaunchBrowserLoginViewController::acceptConnections);
    if (!m_listenerSocket->listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "******* Error starting socket server: %s\n", qPrintable(m_listenerSocket->errorString()));
        return;
    }
    // The port is known only after listen() has succeeded; until then m_port is 0.
    m_port = m_listenerSocket->serverPort();
}

QUrl LaunchBrowserLoginViewController::loginAddress() const
{
    QString address = Preferences::halvornLoginUrl() + QStringLiteral("?apiKey=") + clientApiKey() +
                      QStringLiteral("&port=") + QString::number(m_port);
    if (m_shouldLogout)
        address += QStringLiteral("&logout=true");
    return QUrl(address);
}

void LaunchBrowserLoginViewController::openBrowser()
{
    // A logout is finished for this view once the page is opened, so it posts the same notice as
    // the Cancel button.
    QDesktopServices::openUrl(loginAddress());
    if (m_shouldLogout)
        PluginNotifier::defaultCenter().post(QStringLiteral("cancelButtonPressed"));
}

void LaunchBrowserLoginViewController::acceptConnections()
{
    // Every connection of the presenter's is served until one brings the
    // callback: a browser may open a spare one first, and a later one must not
    // take the reply away.
    while (QTcpSocket* socket = m_listenerSocket ? m_listenerSocket->nextPendingConnection() : nullptr) {
        // A pending socket is a child of the server and would be deleted with it in
        // stopListening(), before its page is sent. As a child of the view it survives, and
        // readRequestHead() can find it among the others.
        socket->setParent(this);
        if (!LoopbackPeer::admit(int(socket->socketDescriptor()))) {
            socket->abort();
            // The disconnected signal isn't connected yet at this point, so a refused socket has
            // to be deleted here.
            socket->deleteLater();
            continue;
        }
        // Sent before any request is read, as the page doesn't depend on it. The request only
        // decides when the connection closes.
        socket->write(redirectReplyString());
        QPointer<QTcpSocket> guarded(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, guarded] {
            if (guarded)
                readRequestHead(guarded);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LaunchBrowserLoginViewController::readRequestHead(QTcpSocket* socket)
{
    // Peeking leaves the bytes in the socket, so a head that arrives in pieces is seen from its
    // start at the next readyRead.
    const QByteArray received = socket->peek(maximumRequestHead);
    const qsizetype lineEnd = received.indexOf("\r\n");
    // Refuses a line over 8192 bytes, whether its end has been seen or not. Without the second
    // test an endless line would go on being collected up to the head's limit. The listener stays
    // open for other connections.
    if (lineEnd > maximumRequestLine || (lineEnd < 0 && received.size() > maximumRequestLine)) {
        socket->abort();
        return;
    }
    // The whole head is read before closing: closing with bytes unread resets
    // the connection, and the browser may then lose the redirect page.
    const bool headComplete = received.contains("\r\n\r\n") || received.size() >= maximumRequestHead;
    if (lineEnd < 0 || !headComplete)
        return;
    socket->read(received.size());
    // Closes only after the page still waiting to be written has gone out.
    socket->disconnectFromHost();
    const QByteArray line = received.left(lineEnd);
    const QString requestLine = QString::fromUtf8(line);
    // Bytes that aren't valid UTF-8 are replaced when decoded and so differ when encoded again.
    // Such a line closes its connection but doesn't end the listening.
    if (requestLine.toUtf8() != line)
        return;
    // Done before the line is handled, so no second callback can be taken while a login or an
    // alert is under way.
    stopListening();
    // The one callback is in: whatever else came in meanwhile goes with the listener.
    for (QTcpSocket* other : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        if (other != socket)
            other->disconnectFromHost();
    handleRequestLine(requestLine);
}

QByteArray LaunchBrowserLoginViewController::redirectReplyString() const
{
    const QString page = QStringLiteral("   <html>   <body>   <script type=\"text/javascript\">   "
                                        "window.location.replace(\"%1\");   </script>   </body>   </html>")
                             .arg(scriptString(m_landingPageUrl));
    // No length is announced, so the closing of the connection marks the end of the page.
    return "HTTP/1.1 200 OK \n\n" + page.toUtf8();
}

void LaunchBrowserLoginViewController::stopListening()
{
    if (m_listenerSocket)
        m_listenerSocket->close();
    // Deleting the server clears the QPointer, so a second call, as from the destructor after a
    // callback, does nothing. m_port keeps its number.
    delete m_listenerSocket;
}

QMap<QString, QString> LaunchBrowserLoginViewController::parametersOfRequestLine(const QString& requestLine)
{
    QString target;
    // The target is the first piece between spaces that contains success in lower case, wherever
    // in the piece it stands. With no such piece the target stays empty and so does the map.
    for (const QString& piece : requestLine.split(u' '))
        if (piece.contains(QStringLiteral("success"))) {
            target = piece;
            break;
        }
    const QUrl url(QStringLiteral("http://localhost") + target);
    QMap<QString, QString> parameters;
    for (const QString& piece : url.query(QUrl::FullyEncoded).split(u'&')) {
        const QStringList parts = piece.split(u'=');
        // Keeps only pieces with exactly one equals sign: x= gives an empty value, while flag and
        // a=b=c are dropped. A name given twice keeps its last value.
        if (parts.size() == 2)
            parameters.insert(parts.at(0), parts.at(1));
    }
    return parameters;
}

void LaunchBrowserLoginViewController::handleRequestLine(const QString& requestLine)
{
    const QMap<QString, QString> parameters = parametersOfRequestLine(requestLine);
    // Success goes before an error given in the same line. A line with neither shows nothing.
    if (NSStringCategory::boolValue(parameters.value(QStringLiteral("success")))) {
        logIn(parameters);
        return;
    }
    if (parameters.contains(QStringLiteral("error")))
        PluginAlert::showMessage(PluginBundle::localized("Authorization Failed"),
                                 percentDecoded(parameters.value(QStringLiteral("error"))),
                                 {PluginBundle::localized("OK")}, this);
}

void LaunchBrowserLoginViewController::logIn(const QMap<QString, QString>& parameters)
{
    window()->raise();
    window()->activateWindow();
    // The view may be destroyed before the provider answers, so the answer holds a guarded
    // pointer. It is tested only after the post, on the thread where the view lives.
    QPointer<LaunchBrowserLoginViewController> guarded(this);
    UploaderAuthenticationProvider::authenticationProvider().authenticateUserWithAuth(
        parameters.value(QStringLiteral("authcode")), percentDecoded(parameters.value(QStringLiteral("username"))),
        percentDecoded(parameters.value(QStringLiteral("email"))),
        percentDecoded(parameters.value(QStringLiteral("displayname"))),
        [guarded](const TavrinAuthenticationInfoPtr& authInfo, const std::optional<TavrinError>& error) {
            MainThread::post([guarded, authInfo, error] {
                if (guarded)
                    guarded->loginAnswered(authInfo, error);
            });
        });
}

void LaunchBrowserLoginViewController::loginAnswered(const TavrinAuthenticationInfoPtr& authInfo,
                                                     const std::optional<TavrinError>& error)
{
    // An answer with neither authInfo nor error changes nothing.
    if (authInfo && m_delegate)
        m_delegate->userDidLoginWithAuthInfo(authInfo, false);
    else if (error)
        PluginAlert::showError(*error, this);
}

} // namespace VorleskTavrin
