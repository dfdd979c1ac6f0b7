/*
 * Starts chromedriver on a free loopback port, opens one browser session and turns each operation
 * into an HTTP request to it. The constructor waits for the driver to answer, then stores the
 * session id that sessionPath() puts into later addresses; with no id, isReady() is false.
 * Requests go through call(), which yields the reply's JSON or nothing, and value() unwraps the
 * result. Failures therefore surface as false or an empty string, not as exceptions.
 */
#pragma once

#include "HelperProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <curl/curl.h>

#include <memory>

// For tests: headless Chromium driven through chromedriver's WebDriver
// protocol over HTTP on the loopback interface. Calls block; a test whose own
// event loop serves the pages makes them from another thread.
class WebDriverBrowser
{
public:
    WebDriverBrowser()
    {
        const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
        if (driver.isEmpty())
            return;
        m_port = freePort();
        m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTestProgram(m_driver);
        m_driver.start(driver, {QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--allowed-ips=127.0.0.1")});
        if (!m_driver.waitForStarted())
            return;
        // The process runs before it listens, so this asks up to 100 times with 50 ms pauses, at
        // least 5 seconds in all. If no answer comes, the session request below is still made and
        // its failure is what gets reported.
        for (int attempt = 0; attempt < 100 && !call("GET", QStringLiteral("/status"), {}); ++attempt)
            QThread::msleep(50);
        const QJsonArray arguments{"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync", "--ignore-certificate-errors",
                                   "--user-data-dir=" + m_profile.filePath(QStringLiteral("profile"))};
        // The binary named here is the wrapper script, not Chromium itself; the driver launches it
        // with the arguments above and the wrapper passes them on.
        const QJsonObject capabilities{
            {"alwaysMatch", QJsonObject{{"goog:chromeOptions", QJsonObject{{"binary", browserDyingWithTheDriver()},
                                                                             {"args", arguments}}}}}};
        const auto session = call("POST", QStringLiteral("/session"), QJsonObject{{"capabilities", capabilities}});
        if (session)
            m_session = session->value(QStringLiteral("value")).toObject().value(QStringLiteral("sessionId")).toString();
        else
            qWarning("WebDriver: no session: %s", m_lastReply.constData());
    }
    ~WebDriverBrowser()
    {
        // An empty rest leaves "/session/" plus the id, the address that ends the session. This
        // has to come before terminate(), because the driver itself serves the request.
        if (!m_session.isEmpty())
            call("DELETE", sessionPath(QString()), {});
        m_driver.terminate();
        if (!m_driver.waitForFinished(5000))
            m_driver.kill();
        // Members are destroyed in reverse order, so the profile folder is removed before m_driver
        // goes. Waiting here makes sure the driver has ended by then; if it already has, this
        // returns at once.
        m_driver.waitForFinished();
    }
    WebDriverBrowser(const WebDriverBrowser&) = delete;
    WebDriverBrowser& operator=(const WebDriverBrowser&) = delete;

    bool isReady() const { return !m_session.isEmpty(); }
    qint64 driverProcessId() const { return m_driver.processId(); }
    // Named on the command line of the browser and each of its helpers.
    QString profileFolder() const { return m_profile.path(); }

    // The bool() is needed because an optional converts to bool only explicitly; the && in type()
    // and click() does that conversion by itself.
    bool navigate(const QString& url) { return bool(call("POST", sessionPath("/url"), QJsonObject{{"url", url}})); }
    QString currentUrl() { return value(call("GET", sessionPath("/url"), {})).toString(); }
    // Types into the first element the CSS selector finds.
    bool type(const QString& selector, const QString& text)
    {
        const QString element = find(selector);
        return !element.isEmpty() &&
               call("POST", sessionPath("/element/" + element + "/value"), QJsonObject{{"text", text}});
    }
    bool click(const QString& selector)
    {
        const QString element = find(selector);
        // The empty object is sent as "{}", since WebDriver expects a JSON object as the body of a
        // POST even when there are no parameters.
        return !element.isEmpty() && call("POST", sessionPath("/element/" + element + "/click"), QJsonObject{});
    }
    QString pageText()
    {
        // A document without a body gives an empty text instead of a script error, so a test can
        // poll this while a page is loading.
        return value(call("POST", sessionPath("/execute/sync"),
                          QJsonObject{{"script", "return document.body ? document.body.innerText : ''"},
                                      {"args", QJsonArray()}}))
            .toString();
    }

private:
    // The driver ends with the test program; the browser it starts is killed when the driver
    // goes, and its helpers end with it. A script in the private profile folder.
    QString browserDyingWithTheDriver() const
    {
        QFile script(m_profile.filePath(QStringLiteral("chromium")));
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // The exec calls keep the process id the driver started, so the driver stays the parent
        // whose end triggers the signal. The quoted "$@" hands over each argument unchanged, even
        // one with spaces in it.
        script.write("#!/bin/sh\nexec setpriv --pdeathsig=KILL /usr/lib/chromium/chromium \"$@\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script.fileName();
    }

    static int freePort()
    {
        // Port 0 lets the system pick an unused number. The probe closes when the function
        // returns, which leaves the number for the driver to bind.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString sessionPath(const QString& rest) const { return QStringLiteral("/session/") + m_session + rest; }

    static QJsonValue value(const std::optional<QJsonObject>& reply)
    {
        return reply ? reply->value(QStringLiteral("value")) : QJsonValue();
    }

    QString find(const QString& selector)
    {
        const QJsonValue element = value(call("POST", sessionPath("/element"),
                                              QJsonObject{{"using", "css selector"}, {"value", selector}}));
        // A found element comes as an object with a single entry whose value is the element id, so
        // {"some-key": "e1"} gives "e1" without the key being spelled out here. When nothing
        // matches, the driver answers with an error status, call() gives nothing, and the result
        // is an empty string.
        const QJsonObject fields = element.toObject();
        return fields.isEmpty() ? QString() : fields.begin().value().toString();
    }

    static size_t collect(char* data, size_t size, size_t count, void* target)
    {
        // curl may deliver one reply in several pieces, hence the append. Returning any other
        // number than the bytes received would make curl abort the transfer.
        static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
        return size * count;
    }

    // The reply's JSON when the driver answered 2xx.
    std::optional<QJsonObject> call(const char* method, const QString& path, const QJsonObject& body) const
    {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        const QByteArray url = QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path).toUtf8();
        const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
        QByteArray reply;
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
            curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        // Setting POSTFIELDS would turn the request into a POST with a body, so GET and DELETE
        // skip it and their body argument goes unused. curl keeps only the pointer, so payload
        // must live until the transfer is over.
        if (qstrcmp(method, "POST") == 0) {
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, payload.constData());
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(payload.size()));
        }
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
        // Keeps curl from using signals for its timeouts, which matters when calls come from a
        // thread other than the main one.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
        long status = 0;
        if (curl_easy_perform(curl.get()) != CURLE_OK)
            return std::nullopt;
        // Stored before the status is checked, so that an error reply can be shown in the
        // constructor's warning. A transfer that fails outright returns earlier and leaves the
        // previous reply in place.
        m_lastReply = reply;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300)
            return std::nullopt;
        return QJsonDocument::fromJson(reply).object();
    }

    QProcess m_driver;
    QTemporaryDir m_profile;
    int m_port = 0;
    QString m_session;
    // Mutable because call() is const yet records each completed reply.
    mutable QByteArray m_lastReply;
};
