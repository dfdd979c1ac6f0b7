#pragma once

#include <QWidget>

// A top-level window without a title bar or border that still takes the
// keyboard focus and can be activated, as overlays over a display need.
class BorderlessWindow : public QWidget
{
    Q_OBJECT

public:
    // Decoration and focus hints among the flags are dropped: the window is
    // always borderless and always accepts focus. Other hints (staying on top,
    // letting input through) are kept. The platform window exists once the
    // constructor returns, so the window can be placed and masked at once.
    explicit BorderlessWindow(const QRect& contentRect, Qt::WindowFlags flags = {}, QWidget* parent = nullptr);
};
