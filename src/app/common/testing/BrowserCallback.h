#pragma once

#include "AnotherUser.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrl>

// For tests of the browser logins: the callback the development server sends
// a browser to, brought to the loopback listener by a process of the test's
// own user or, as an attacker on the same computer would, of another user.
namespace BrowserCallback {

// The request line a browser brings to the listener on the port once the user
// has logged in on the server's page.
inline QString requestLine(const QString& serverAddress, const QString& certificate, quint16 port,
                           const QString& user, const QString& password)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--cacert"), certificate, QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{redirect_url}"),
                QStringLiteral("--data-urlencode"), QStringLiteral("apiKey=devserver-api-key"),
                QStringLiteral("--data-urlencode"), QStringLiteral("port=%1").arg(port),
                QStringLiteral("--data-urlencode"), QStringLiteral("username=") + user,
                QStringLiteral("--data-urlencode"), QStringLiteral("password=") + password,
                QStringLiteral("https://%1/login").arg(serverAddress)});
    curl.waitForFinished(20000);
    const QUrl callback(QString::fromUtf8(curl.readAllStandardOutput()));
    return QStringLiteral("GET ") +
           callback.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded) +
           QStringLiteral(" HTTP/1.1");
}

// Sends the request line to the loopback port, holds the connection open
// until the listener closes it and gives back what came back; this thread's
// events are served meanwhile, the listener's among them.
inline QByteArray send(quint16 port, const QString& requestLine, bool asAnotherUser)
{
    const QStringList script{QStringLiteral("-c"),
                             QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/$0 && printf '%s\\r\\n\\r\\n' \"$1\" >&3 && cat <&3"),
                             QString::number(port), requestLine};
    QProcess sender;
    if (asAnotherUser)
        AnotherUser::start(sender, QStringLiteral("bash"), script);
    else
        sender.start(QStringLiteral("bash"), script);
    QEventLoop loop;
    QObject::connect(&sender, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (sender.state() != QProcess::NotRunning)
        loop.exec();
    sender.kill();
    sender.waitForFinished();
    return sender.readAllStandardOutput();
}

} // namespace BrowserCallback
