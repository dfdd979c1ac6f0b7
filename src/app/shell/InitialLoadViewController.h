#pragma once

#include "ViewController.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class ProgressIndicator;

// Shown beside the pre-recorder while the recorder has never reached its server: waits up to
// 10 s for the uploader service to report a connection, then runs its completion and closes,
// or offers to try again or quit. The pre-recorder stays usable all the while.
class InitialLoadViewController : public ViewController
{
    Q_OBJECT

public:
    static constexpr int timeOutMilliseconds = 10000;
    static constexpr int pollIntervalMilliseconds = 500;

    explicit InitialLoadViewController(QWidget* parent = nullptr);
    ~InitialLoadViewController() override;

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
    using Flag = std::shared_ptr<std::atomic<bool>>;

    static void checkIfOnline(Flag hasTimedOut, QPointer<InitialLoadViewController> receiver);
    void connectedToServer();
    void updateViewState(bool isOffline);
    void updateConnectingIndicator(bool isOffline);
    QWidget* makeConnectingView();
    QWidget* makeNoConnectionView();

    // Each polling run has its own flag, so a run still ending never outlives a new one.
    Flag m_hasTimedOut;
    QTimer m_timeOut;
    QWidget* m_connectingView = nullptr;
    QWidget* m_noConnectionView = nullptr;
    ProgressIndicator* m_connectingIndicator = nullptr;
    std::function<void()> m_completion;
};
