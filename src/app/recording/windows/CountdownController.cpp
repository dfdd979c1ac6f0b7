/*
 * Builds one countdown view per screen and steps them all from a single one-second timer. The
 * views call back through the delegate interface: startTimer when one has faded in, timerComplete
 * when one has closed. Only the first call of each kind has an effect, and the timer itself is the
 * record of that.
 */
#include "CountdownController.h"

#include "CountdownViewController.h"

#include <QGuiApplication>
#include <QScreen>

CountdownController::CountdownController()
{
    for (QScreen* screen : QGuiApplication::screens()) {
        auto view = std::make_unique<CountdownViewController>();
        view->setScreenToDisplayOn(screen);
        view->setDelegate(this);
        view->show();
        m_countdownControllers.push_back(std::move(view));
    }
}

CountdownController::~CountdownController()
{
    // A window still fading must not call back into a countdown that is gone.
    for (const auto& view : m_countdownControllers)
        view->setDelegate(nullptr);
}

void CountdownController::startTimer(CountdownViewController*)
{
    if (m_timer)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(1000);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { updateState(); });
    m_timer->start();
    // Steps at once rather than after a full second, so the steps come about 0, 1 and 2 seconds
    // after the first fade-in.
    updateState();
}

void CountdownController::updateState()
{
    for (const auto& view : m_countdownControllers)
        view->updateState();
}

void CountdownController::timerComplete(CountdownViewController*)
{
    if (!m_timer || !m_timer->isActive())
        return;
    // Stopped before the completion runs: the calls of the other windows then return above.
    m_timer->stop();
    if (completion)
        completion();
}

void CountdownController::closeWindows()
{
    for (const auto& view : m_countdownControllers)
        view->close();
}
