#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Posted, without an object, when the application is asked to quit; the
// content of the main window on screen answers with
// replyToApplicationShouldTerminate.
inline const QString shouldTerminateNotification = QStringLiteral("shouldTerminateNotificationKey");
// Posted, without an object, first thing when the application ends, whoever
// ended it: a window that is recording stops and closes its files before
// anything else stops.
inline const QString willTerminateNotification = QStringLiteral("willTerminateNotificationKey");

// What the recorder does on its own at launch and at quit.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    static AppDelegate& shared();

    // Before the first window: what every later step relies on.
    static void applicationWillFinishLaunching();
    void applicationDidFinishLaunching(QWidget* firstWindow);
    // Asks the window on screen; quits only when it answers yes.
    void applicationShouldTerminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool terminationPending() const { return m_terminationPending; }
    // Ends the program without asking anybody.
    void terminate();
    void applicationWillTerminate();
    static void showHelp();

private:
    static void loadHotKeys();
    static void startCrashReporter();

    bool m_terminationPending = false;
};
