/*
 * Runs the display lookup against two simulated screens supplied by Qt's offscreen platform. The
 * suite set-up writes the screen layout to a temporary file and then creates the application that
 * reads it; the tests share that application and find their screens by name.
 */
#include "ScreenDisplay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two displays side by side vertically: DP-2 stands above HDMI-1.
constexpr char twoScreens[] = R"({"screens": [
  {"name": "HDMI-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "DP-2", "x": 0, "y": -1440, "width": 2560, "height": 1440, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})";

class ScreenDisplayTest : public testing::Test
{
protected:
    // Runs once before the first test of the suite, since a process can hold only one
    // QGuiApplication at a time.
    static void SetUpTestSuite()
    {
        QFile config(folder().filePath("screens.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(twoScreens);
        // Closing flushes the layout to disk before the platform plug-in opens the file.
        config.close();
        // Must be set before the QGuiApplication is constructed, because the platform plug-in is
        // chosen and configured there.
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toUtf8());
        // QGuiApplication keeps references to argc and argv, so they must outlive this function;
        // hence the statics.
        static int argc = 1;
        static char name[] = "screens_test";
        static char* argv[] = {name, nullptr};
        application = new QGuiApplication(argc, argv);
    }

    static QTemporaryDir& folder()
    {
        // Created on first use and kept until the program ends, so the layout file outlasts the
        // set-up.
        static QTemporaryDir temporary;
        return temporary;
    }

    // Returns nullptr for an unknown name, so tests assert the result before they dereference it.
    static QScreen* screenNamed(const QString& name)
    {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == name)
                return screen;
        return nullptr;
    }

    static inline QGuiApplication* application = nullptr;
};

TEST_F(ScreenDisplayTest, IdentifierFindsTheSameScreenAgain)
{
    QScreen* hdmi = screenNamed("HDMI-1");
    QScreen* displayPort = screenNamed("DP-2");
    ASSERT_TRUE(hdmi && displayPort);
    // Distinct identifiers are needed for the lookups below to tell the two screens apart.
    EXPECT_NE(ScreenDisplay::displayID(*hdmi), ScreenDisplay::displayID(*displayPort));
    EXPECT_EQ(ScreenDisplay::screenForDisplayID(ScreenDisplay::displayID(*hdmi)), hdmi);
    EXPECT_EQ(ScreenDisplay::screenForDisplayID(ScreenDisplay::displayID(*displayPort)), displayPort);
    // An output that is not connected still has an identifier, but no screen matches it.
    EXPECT_EQ(ScreenDisplay::screenForDisplayID(ScreenDisplay::displayIDForName("VGA-9")), nullptr);
}

TEST_F(ScreenDisplayTest, IdentifierIsTheSameInEveryProcess)
{
    // The recording-settings file written by one run is read by the next.
    EXPECT_EQ(ScreenDisplay::displayIDForName("HDMI-1"), 0x8ff1dc17u);
}

TEST_F(ScreenDisplayTest, DisplayAboveThePrimaryHasNegativeY)
{
    ASSERT_TRUE(screenNamed("DP-2"));
    // The upper screen is 1440 high and ends where the primary begins, so its top lies at -1440.
    EXPECT_EQ(ScreenDisplay::frameForRecording(*screenNamed("DP-2")), QRect(0, -1440, 2560, 1440));
    EXPECT_EQ(ScreenDisplay::frameForRecording(*screenNamed("HDMI-1")), QRect(0, 0, 1920, 1080));
}

} // namespace
