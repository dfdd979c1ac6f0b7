#pragma once

#include "ViewController.h"

#include <QPointer>

class QPropertyAnimation;
#include <QScreen>

// A short confirmation centred on the display just chosen: fades in, stays a second, fades
// out and closes.
class DisplaySelectedViewController : public ViewController
{
    Q_OBJECT

public:
    static constexpr int fadeMilliseconds = 250;
    static constexpr int holdMilliseconds = 1000;

    explicit DisplaySelectedViewController(QWidget* parent = nullptr);

    void setScreenToDisplayOn(QScreen* screen) { m_screenToDisplayOn = screen; }
    QScreen* screenToDisplayOn() const { return m_screenToDisplayOn; }
    void hideWindow();

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    void fadeTo(double opacity, std::function<void()> then);

    QPointer<QScreen> m_screenToDisplayOn;
    QPointer<QPropertyAnimation> m_fade;
    bool m_hiding = false;
};
