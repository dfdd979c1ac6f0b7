#include "OutlineOverlayView.h"

#include <QPainter>

OutlineOverlayView::OutlineOverlayView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}

void OutlineOverlayView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // A 20-point line on the bounds: the half inside shows as a 10-point frame.
    painter.setPen(QPen(QColor::fromRgbF(1, 0, 0, 1), 20));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()));
}
