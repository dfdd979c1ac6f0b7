#pragma once

#include <QApplication>
#include <QDeadlineTimer>

#include <future>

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

    // Blocking work a test does itself (a login with the service, a copy)
    // runs off the GUI thread, as the plug-in runs it.
    template <typename Work>
    static void offGuiThread(Work work)
    {
        std::async(std::launch::async, std::move(work)).get();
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
