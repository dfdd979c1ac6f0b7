/*
 * Declares the window that shows the countdown on one screen. It has no clock of its own: it
 * reports its fade-in to a delegate, which then calls updateState for each step, and reports again
 * once it has closed.
 */
#pragma once

#include "ViewController.h"

#include <QPointer>
#include <QScreen>

#include <functional>

class CountdownViewControllerDelegate;
class QLabel;

// In the order of the countdown; updateState only moves forward through it.
enum class CountDownState : quint8 { ThreeShowing, TwoShowing, OneShowing };

// One frameless countdown window above the middle of its screen: fades in,
// fades its digits from 3 to 1 one step at a time, then fades out and closes.
class CountdownViewController : public ViewController
{
    Q_OBJECT

public:
    // In Qt's device-independent pixels, measured from the centred position.
    static constexpr int raisedAboveCentre = 175;

    explicit CountdownViewController(QWidget* parent = nullptr);

    void setScreenToDisplayOn(QScreen* screen) { m_screenToDisplayOn = screen; }
    QScreen* screenToDisplayOn() const { return m_screenToDisplayOn; }
    void setDelegate(CountdownViewControllerDelegate* delegate) { m_delegate = delegate; }
    CountDownState state() const { return m_state; }
    QString hotkeyText() const;

    void updateState();
    void setupHotkeyLabel();

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    QLabel* digitLabel(const QString& digit, const QString& name);
    void fadeWindow(double to, std::function<void()> finished);
    void fadeLabel(QLabel* label, double to, std::function<void()> finished);
    static void setLabelAlpha(QLabel* label, double alpha);
    void fadeOutAndClose();

    QLabel* m_threeLabel;
    QLabel* m_twoLabel;
    QLabel* m_oneLabel;
    QLabel* m_hotkeyLabel;
    CountDownState m_state = CountDownState::ThreeShowing;
    // Becomes null if the screen goes away; the window is then shown without being placed.
    QPointer<QScreen> m_screenToDisplayOn;
    // Not owned and may be null. Its owner must clear it before the delegate is destroyed.
    CountdownViewControllerDelegate* m_delegate = nullptr;
};
