#pragma once

#include "CompositionTrack.h"

#include <QWidget>

// The timeline of trim mode: the kept stretch between an in and an out
// handle, which the presenter drags, and the position of playback.
class TrimBar : public QWidget {
    Q_OBJECT

public:
    explicit TrimBar(QWidget* parent = nullptr);

    void setDuration(MediaTime duration);
    void setRange(MediaTime in, MediaTime out);
    void setPosition(MediaTime position);
    MediaTime inTime() const { return m_in; }
    MediaTime outTime() const { return m_out; }

    QSize sizeHint() const override { return { 400, 36 }; }

signals:
    void inTimeChanged(MediaTime time);
    void outTimeChanged(MediaTime time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Handle { None, In, Out };

    QRectF track() const;
    double xOf(MediaTime time) const;
    MediaTime timeAt(double x) const;
    QRectF handleRect(MediaTime time, Handle handle) const;
    void moveHandle(Handle handle, MediaTime time);

    MediaTime m_duration = 0;
    MediaTime m_in = 0;
    MediaTime m_out = 0;
    MediaTime m_position = 0;
    Handle m_dragged = Handle::None;
};
