#pragma once

#include "ViewController.h"

#include <QTimer>

#include <functional>

class ProgressIndicator;

// Shown beside the pre-recorder while the recorder has never reached its server: asks the
// uploader service every half second, for up to 10 s, whether it is connected, then runs its
// completion and closes, or offers to try again or quit. The pre-recorder stays usable all the
// while.
class InitialLoadViewController : public ViewController
{
    Q_OBJECT

public:
    static constexpr int timeOutMilliseconds = 10000;
    static constexpr int pollIntervalMilliseconds = 500;

    explicit InitialLoadViewController(QWidget* parent = nullptr);

    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }
    void tryToConnect();
    void exit();
    void timedOut();

    QWidget* connectingView() const { return m_connectingView; }
    QWidget* noConnectionView() const { return m_noConnectionView; }
    ProgressIndicator* connectingIndicator() const { return m_connectingIndicator; }

protected:
    void viewDidAppear() override;

private:
    void checkIfOnline();
    void checkAnswered(bool connected);
    void connectedToServer();
    void updateViewState(bool isOffline);
    void updateConnectingIndicator(bool isOffline);
    QWidget* makeConnectingView();
    QWidget* makeNoConnectionView();

    QTimer m_timeOut;
    QTimer m_nextCheck;
    // One call to the service at a time: a slow one delays the next instead of piling up.
    bool m_checking = false;
    QWidget* m_connectingView = nullptr;
    QWidget* m_noConnectionView = nullptr;
    ProgressIndicator* m_connectingIndicator = nullptr;
    std::function<void()> m_completion;
};
