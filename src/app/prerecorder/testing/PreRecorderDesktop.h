/*
 * Starts a virtual X server, splits it into two monitors and runs the test application on it.
 * Tests enter through REQUIRE_DESKTOP(), which looks for the tools before it asks shared() for the
 * desktop. The first call of shared() does all the setup, and later calls return the same result.
 */
#pragma once

#include "ChildProcess.h"
#include "ScreenDisplay.h"
#include "SyntheticCameraSourceProvider.h"
#include "TestApplication.h"
#include "XvfbServer.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// One private X display for the whole test program, with the recorder's synthetic camera beside
// the devices, 3200x1080 as two monitors: LEFT
// 1920x1080 (primary) and RIGHT 1280x720 beside it. The application runs on it through xcb.
class PreRecorderDesktop {
public:
    static PreRecorderDesktop* shared()
    {
        // A failed start is remembered too: the null pointer is kept and no second server is
        // tried.
        static PreRecorderDesktop* desktop = start();
        return desktop;
    }

    static bool toolsInstalled()
    {
        for (const char* tool : {"Xvfb", "xterm", "xdotool", "xrandr"}) {
            if (!QVXCapture::testing::ChildProcess::isInstalled(tool))
                return false;
        }
        return true;
    }

    const QVXCapture::testing::XvfbServer& server() const { return m_server; }
    static quint32 left() { return ScreenDisplay::displayIDForName(QStringLiteral("LEFT")); }
    static quint32 right() { return ScreenDisplay::displayIDForName(QStringLiteral("RIGHT")); }

    static void saveScreenshot(QWidget* widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        widget->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }

private:
    PreRecorderDesktop() : m_server(3200, 1080) {}

    static PreRecorderDesktop* start()
    {
        auto* desktop = new PreRecorderDesktop;
        // An empty display name means that the server did not come up.
        if (desktop->m_server.displayName().empty())
            return nullptr;
        desktop->m_server.runClient(
            {"xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"});
        // Sizes are pixels/millimetres, followed by the offset. RIGHT begins at 1920, where LEFT
        // ends, and reaches 1920 + 1280 = 3200, the server's full width.
        desktop->m_server.runClient({"xrandr", "--setmonitor", "RIGHT", "1280/338x720/190+1920+0", "none"});
        // Both variables must be set before testApplication(), since Qt connects to the display
        // while the application is built.
        setenv("DISPLAY", desktop->m_server.displayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        testApplication();
        QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::SyntheticCameraSourceProvider>());
        return desktop;
    }

    QVXCapture::testing::XvfbServer m_server;
};

// Skips the test where the X tools are missing.
#define REQUIRE_DESKTOP()                                                                                    \
    if (!PreRecorderDesktop::toolsInstalled() || PreRecorderDesktop::shared() == nullptr)                     \
    GTEST_SKIP() << "Xvfb, xterm, xdotool or xrandr missing"
