#pragma once

class CountdownViewController;

class CountdownViewControllerDelegate {
public:
    virtual ~CountdownViewControllerDelegate() = default;
    // The view has faded out and closed.
    virtual void timerComplete(CountdownViewController* view) = 0;
    // The view has finished fading in.
    virtual void startTimer(CountdownViewController* view) = 0;
};
