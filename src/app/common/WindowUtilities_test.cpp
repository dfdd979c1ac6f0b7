// Placing and focusing windows on a private X display with two RandR
// monitors, as the recorder does on a desktop with a second display.
#include "BorderlessWindow.h"
#include "ChildProcess.h"
#include "TestApplication.h"
#include "WindowCentering.h"
#include "XvfbServer.h"

#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {
// "left" 640x480 at the origin and "right" 600x400 at (640, 80), so that
// the second display has an origin other than zero in both directions.
bool useTwoMonitors()
{
    // Started once and kept for the rest of the process. The screen is 1240 wide to hold 640 +
    // 600, and 480 high, which is also 80 + 400.
    static XvfbServer* display = [] {
        auto* server = new XvfbServer(1240, 480);
        server->runClient({"xrandr", "--setmonitor", "left", "640/100x480/100+0+0", "none"});
        server->runClient({"xrandr", "--setmonitor", "right", "600/100x400/100+640+80", "none"});
        return server;
    }();
    // Both variables must be set before testApplication(), because Qt picks its platform and
    // display when the application object is created.
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
    return !display->displayName().empty();
}

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Where the X server has the window, from another client.
QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // Waits for the tool to end, so its effect or answer is there on return; if it cannot start,
    // the result is an empty string.
    tool.waitForFinished();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

class WindowUtilities : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tools are external programs, so a machine without one skips the tests and does not
        // fail them.
        for (const char* tool : {"Xvfb", "xrandr", "xdotool"}) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(useTwoMonitors());
        // Checked here because a test dereferences this screen without looking.
        ASSERT_NE(screenNamed(QStringLiteral("right")), nullptr);
    }

    static bool shown(QWidget& window)
    {
        window.show();
        // show() returns before the X server has the window on screen; waiting for exposure keeps
        // later queries from running too early.
        return processEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    }
};
} // namespace

TEST_F(WindowUtilities, CentringOnTheSecondDisplayPutsTheWindowInItsMiddle)
{
    BorderlessWindow window(QRect(0, 0, 200, 100));
    // Centred before the first showing, so the check below also proves that the position survives
    // being mapped.
    centerInScreen(window, *screenNamed(QStringLiteral("right")));
    EXPECT_EQ(window.size(), QSize(200, 100));
    ASSERT_TRUE(shown(window));
    // 640 + 300 - 100 and 80 + 200 - 50, not the middle of the primary display.
    EXPECT_TRUE(xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window.winId())})
                    .startsWith(QStringLiteral("WINDOW=%1\nX=840\nY=230\nWIDTH=200\nHEIGHT=100\n").arg(window.winId())));
}

TEST_F(WindowUtilities, AnOddSizeIsCentredToTheNearestPixel)
{
    BorderlessWindow window(QRect(0, 0, 201, 101));
    centerInScreen(window, *screenNamed(QStringLiteral("left")));
    // 320 - 100.5 and 240 - 50.5 both end in a half, which qRound() takes upwards for positive
    // values.
    EXPECT_EQ(window.pos(), QPoint(220, 190)) << "219.5 and 189.5, rounded";
    EXPECT_EQ(window.size(), QSize(201, 101));
}

TEST_F(WindowUtilities, ABorderlessWindowHasNoFrameYetTakesTheKeyboard)
{
    // Asks for a dialog that refuses focus, so that the checks below show which of these flags the
    // constructor replaces and which it keeps.
    BorderlessWindow window(QRect(40, 30, 240, 60),
                            Qt::Dialog | Qt::WindowTitleHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
    EXPECT_NE(window.windowHandle(), nullptr) << "the platform window exists before it is shown";
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "hints other than decoration stay";
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(window.windowType(), Qt::Window);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("field"));
    (new QVBoxLayout(&window))->addWidget(field);
    ASSERT_TRUE(shown(window));
    // Equal to the rectangle given to the constructor, so outer and content geometry are the same.
    EXPECT_EQ(window.frameGeometry(), QRect(40, 30, 240, 60)) << "no border around the content";
    window.activateWindow();
    // Activation is answered by the window system later, and the field can receive keys only in
    // the active window, so the test waits before setting focus.
    ASSERT_TRUE(processEventsUntil([&] { return window.isActiveWindow(); }));
    field->setFocus();
    // Typed by another client through the X server, so the keys take the real input path and not a
    // posted Qt event. They arrive asynchronously, which is why the text is awaited.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("key")});
    EXPECT_TRUE(processEventsUntil([&] { return field->text() == QStringLiteral("key"); })) << field->text().toStdString();
}
