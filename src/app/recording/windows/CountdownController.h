#pragma once

#include "CountdownViewControllerDelegate.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// The 3-2-1 countdown on every screen at once. The first window to fade in
// starts the clock, every tick steps all windows together, and the first
// window to close ends the countdown: the completion runs exactly once.
class CountdownController : public CountdownViewControllerDelegate
{
public:
    // Puts one countdown window on every screen at once.
    CountdownController();
    ~CountdownController() override;

    std::function<void()> completion;

    const std::vector<std::unique_ptr<CountdownViewController>>& countdownControllers() const
    {
        return m_countdownControllers;
    }
    bool hasTimer() const { return m_timer != nullptr; }
    void updateState();
    void startTimer(CountdownViewController* view) override;
    void timerComplete(CountdownViewController* view) override;
    // Closes every countdown window still open.
    void closeWindows();

private:
    std::vector<std::unique_ptr<CountdownViewController>> m_countdownControllers;
    std::unique_ptr<QTimer> m_timer;
};
