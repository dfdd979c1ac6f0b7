#pragma once

#include <QWidget>

// A red frame around its bounds that marks the chosen display or camera.
class OutlineOverlayView : public QWidget
{
    Q_OBJECT

public:
    explicit OutlineOverlayView(const QRect& frame, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
