#pragma once

#include <QApplication>
#include <QDeadlineTimer>

// For tests: the GUI thread's application that the plug-in posts to, made
// once per test program, without a display; windows may be made on it.
class TestApplication
{
public:
    static QGuiApplication& ensure()
    {
        static int argc = 1;
        static char name[] = "share_plugin_test";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: tearing Qt's platform down after main has returned
        // crashes in its input devices.
        static QApplication* application = new QApplication(argc, argv);
        return *application;
    }

    // Runs the event loop until the condition holds or the time is up.
    template <typename Condition>
    static bool waitFor(Condition condition, int milliseconds = 20000)
    {
        ensure();
        QDeadlineTimer deadline(milliseconds);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
};
