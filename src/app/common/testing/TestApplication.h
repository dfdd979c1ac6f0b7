#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// For tests: the process's one application object, made on first use. Widget
// tests run offscreen unless the test chose a platform before.
inline QApplication& testApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavrin-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt's platform down after main has returned
    // crashes in its input devices.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Runs the event loop until the condition holds or the time is up.
inline bool processEventsUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
