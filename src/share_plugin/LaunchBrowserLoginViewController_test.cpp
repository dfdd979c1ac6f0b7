// The browser login's loopback callback, driven over real sockets as a
// browser would; no uploader service is running.
#include "LaunchBrowserLoginViewController.h"

#include "InstallationSettings.h"
#include "PropertyList.h"
#include "ScratchFolder.h"
#include "TestApplication.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTcpSocket>

#include <gtest/gtest.h>

using VorleskTavrin::LaunchBrowserLoginViewController;

namespace {
// One request line, without its line break, and the whole map expected from it. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct ParseCase {
    const char* name;
    const char* requestLine;
    std::map<QString, QString> parameters;
};

class RequestLineTest : public ::testing::TestWithParam<ParseCase>
{
};

// In the third case flag splits into one part and a=b=c into three, so both are dropped, while x=
// splits into two and stays with an empty value. In the last case /success?error=first already
// contains success, so the later target with success=true is never looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestLineTest,
    ::testing::Values(
        ParseCase{"success_values_stay_encoded",
                  "GET /?success=true&username=ada%20l&email=a%40b.example&displayname=Ada%20L&authcode=x%2By HTTP/1.1",
                  {{"success", "true"}, {"username", "ada%20l"}, {"email", "a%40b.example"},
                   {"displayname", "Ada%20L"}, {"authcode", "x%2By"}}},
        ParseCase{"failure_with_error", "GET /?success=false&error=Wrong%20password HTTP/1.1",
                  {{"success", "false"}, {"error", "Wrong%20password"}}},
        ParseCase{"piece_without_or_with_two_equals_ignored", "GET /?success=1&flag&a=b=c&x= HTTP/1.1",
                  {{"success", "1"}, {"x", ""}}},
        ParseCase{"later_piece_replaces_earlier", "GET /?success=false&success=true HTTP/1.1", {{"success", "true"}}},
        ParseCase{"names_match_exactly", "GET /?success=0&Success=true&SUCCESS=true HTTP/1.1",
                  {{"success", "0"}, {"Success", "true"}, {"SUCCESS", "true"}}},
        ParseCase{"success_in_capitals_only", "GET /?SUCCESS=true HTTP/1.1", {}},
        ParseCase{"no_success_anywhere", "GET /?username=ada HTTP/1.1", {}},
        ParseCase{"first_piece_with_success_counts", "GET /success?error=first /?success=true HTTP/1.1",
                  {{"error", "first"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RequestLineTest, GivesTheParametersOfTheTarget)
{
    const QMap<QString, QString> parameters =
        LaunchBrowserLoginViewController::parametersOfRequestLine(QString::fromUtf8(GetParam().requestLine));
    // Compares whole maps, so a parameter too many fails as well as a missing one.
    EXPECT_EQ(parameters.toStdMap(), GetParam().parameters);
}

// An installation whose default landing page is the given address.
class BrowserCallbackTest : public ::testing::Test
{
protected:
    // The view reads the landing page in its constructor, so the settings must be written before a
    // test makes one. The address holds a double quote and a closing script tag, which would end
    // the string or the script if they reached the page unescaped.
    void SetUp() override
    {
        TestApplication::ensure();
        const QString folder = m_scratch.filePath(QStringLiteral("etc/halvorn-recorder"));
        QDir().mkpath(folder);
        PropertyList::write(InstallationSettings::path(),
                            QVariantMap{{QStringLiteral("DefaultLandingPageUrl"),
                                         QStringLiteral("https://t.example/landing?a=1&b=\"</script>")}});
    }

    // Sends the bytes as a browser and reads what comes back until the view closes the connection.
    static QByteArray request(quint16 port, const QByteArray& bytes, QTcpSocket::SocketError* ended = nullptr)
    {
        QTcpSocket browser;
        browser.connectToHost(QHostAddress::LocalHost, port);
        // The browser's socket and the view share this thread, so waiting has to keep the
        // application's events running; otherwise the view could never accept or answer.
        EXPECT_TRUE(TestApplication::waitFor([&] { return browser.state() == QAbstractSocket::ConnectedState; }));
        browser.write(bytes);
        QByteArray reply;
        TestApplication::waitFor([&] {
            // Collects on every round, as the page may arrive in several pieces. The read after
            // the loop takes what came in with the close.
            reply += browser.readAll();
            return browser.state() == QAbstractSocket::UnconnectedState;
        });
        reply += browser.readAll();
        if (ended)
            *ended = browser.error();
        return reply;
    }

    // Looks through all of the application's top-level windows, because the view gives no access
    // to its alert. Returns null while no message box is visible.
    static QMessageBox* shownAlert()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
                return alert;
        return nullptr;
    }

    ScratchFolder m_scratch;
};
} // namespace

TEST_F(BrowserCallbackTest, TheBrowserGetsTheWholeRedirectPageAndAClosedConnection)
{
    // No delegate is needed, since none of these tests completes a login.
    LaunchBrowserLoginViewController view(nullptr);
    ASSERT_TRUE(view.isListening());
    ASSERT_NE(view.port(), 0);
    QTcpSocket::SocketError ended{};
    // A large head, as a browser with cookies sends: all of it is read before closing.
    const QByteArray head = "GET /?success=false HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + QByteArray(20000, 'c') +
                            "\r\nAccept: text/html\r\n\r\n";
    // The head is over 20000 bytes, more than the 8192 allowed for a line but less than the 65536
    // for a head. Its first line is short, so the request is accepted.
    const QByteArray reply = request(view.port(), head, &ended);
    EXPECT_EQ(ended, QAbstractSocket::RemoteHostClosedError) << "not reset";
    EXPECT_EQ(reply,
              "HTTP/1.1 200 OK \n\n   <html>   <body>   <script type=\"text/javascript\">   window.location.replace(\""
              "https://t.example/landing?a=1&b=\\u0022\\u003c/script\\u003e\");   </script>   </body>   </html>");
    EXPECT_TRUE(TestApplication::waitFor([&] { return !view.isListening(); }));
}

TEST_F(BrowserCallbackTest, ServesEveryConnectionUntilOneBringsTheLine)
{
    LaunchBrowserLoginViewController view(nullptr);
    // Connects and never sends a byte, like the extra connection a browser may open in advance.
    QTcpSocket spare;
    spare.connectToHost(QHostAddress::LocalHost, view.port());
    ASSERT_TRUE(TestApplication::waitFor([&] { return spare.state() == QAbstractSocket::ConnectedState; }));
    // Too long to be a callback: dropped, and the view goes on listening.
    request(view.port(), "GET /?success=true&" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n");
    // The line just sent is 19 + 9000 + 9 = 9028 bytes, over the limit of 8192, so its
    // success=true was not acted on.
    EXPECT_TRUE(view.isListening());
    // The path plays no part: any piece containing success serves as the target. Here success is 0
    // and there is no error, so the line ends the listening without a login or an alert.
    const QByteArray reply = request(view.port(), "GET /favicon.ico?success=0 HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.contains("window.location.replace")) << reply.constData();
    EXPECT_TRUE(TestApplication::waitFor([&] { return spare.bytesAvailable() > 0; }))
        << "the spare connection had its page too";
    EXPECT_TRUE(TestApplication::waitFor([&] { return spare.state() == QAbstractSocket::UnconnectedState; }))
        << "and closes with the callback";
    EXPECT_TRUE(TestApplication::waitFor([&] { return !view.isListening(); }));
    EXPECT_EQ(shownAlert(), nullptr) << "neither success nor error: nothing happens";
    QTcpSocket late;
    // The view still gives the old port number after it has stopped listening, so this tries the
    // very port that served the others.
    late.connectToHost(QHostAddress::LocalHost, view.port());
    EXPECT_FALSE(late.waitForConnected(1000)) << "no second request is served";
}

TEST_F(BrowserCallbackTest, AFailedLoginShowsTheDecodedErrorAsPlainText)
{
    LaunchBrowserLoginViewController view(nullptr);
    // The error decodes to a text with bold tags around its first word, so the checks below can
    // tell whether the alert would show them as typed or as formatting.
    request(view.port(), "GET /?success=false&error=%3Cb%3EWrong%3C%2Fb%3E%20password HTTP/1.1\r\n\r\n");
    QMessageBox* alert = nullptr;
    // The alert may appear only after the connection has closed, so the test waits for it.
    ASSERT_TRUE(TestApplication::waitFor([&] { return (alert = shownAlert()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("Authorization Failed"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("<b>Wrong</b> password"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    // Left open, the box could be found by shownAlert() in a later test.
    alert->close();
}
