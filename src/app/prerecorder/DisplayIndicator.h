#pragma once

#include "BorderlessWindow.h"

#include <QPointer>
#include <QRect>

class QWidget;

// A click-through overlay over a rectangle of the desktop: a red ring over a display or a
// camera tile while the pointer rests on its thumbnail. Only the ring itself is part of the
// window, so it shows the same without a compositor; with one it is also translucent.
class DisplayIndicator {
public:
    static constexpr int ringWidth = 10;
    static constexpr double alpha = 0.7;

    explicit DisplayIndicator(const QRect& frame);
    ~DisplayIndicator();
    DisplayIndicator(const DisplayIndicator&) = delete;
    DisplayIndicator& operator=(const DisplayIndicator&) = delete;

    void setContentView(QWidget* view);
    BorderlessWindow* indicatorWindow() const { return m_indicatorWindow; }
    int windowLevel() const { return m_windowLevel; }
    // Shows the window over everything else.
    void orderFront();
    void orderOut();

private:
    QPointer<BorderlessWindow> m_indicatorWindow;
    int m_windowLevel = 999;
};
