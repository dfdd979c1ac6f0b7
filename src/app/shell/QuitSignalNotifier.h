#pragma once

#include <QObject>

class QSocketNotifier;

// Brings SIGINT and SIGTERM into the event loop through a self-pipe: SIGINT
// asks to quit as Ctrl+Q does; SIGTERM, sent when the session ends and
// nobody can answer, ends the program without asking.
class QuitSignalNotifier : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignalNotifier(QObject* parent = nullptr);
    ~QuitSignalNotifier() override;

private:
    static void handleSignal(int signalNumber);
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};
