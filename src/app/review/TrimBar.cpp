/*
 * Draws the trim timeline and lets the mouse move its two handles. xOf and timeAt convert between
 * times and pixels over the same track, so painting and dragging agree. A press picks a handle,
 * moves carry it until the release, and moveHandle limits the time, stores it and emits the
 * signal. The setters emit nothing, so the owner can update the bar without hearing its own change
 * back.
 */
#include "TrimBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Also the margin at each end of the track, which leaves a handle at either extreme fully inside
// the widget.
constexpr double kHandleWidth = 10;
// The handles never meet: a tenth of a second stays between them.
constexpr MediaTime kShortestKept = 100000;

} // namespace

TrimBar::TrimBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trimBar"));
    setAccessibleName(tr("Trim range"));
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TrimBar::setDuration(MediaTime duration)
{
    m_duration = std::max<MediaTime>(0, duration);
    update();
}

// Limits both times to the duration, so setDuration has to come first: with a duration of 0 both
// handles land on 0. An out time before the in time is raised to it.
void TrimBar::setRange(MediaTime in, MediaTime out)
{
    m_in = std::clamp<MediaTime>(in, 0, m_duration);
    m_out = std::clamp<MediaTime>(out, m_in, m_duration);
    update();
}

void TrimBar::setPosition(MediaTime position)
{
    m_position = position;
    update();
}

QRectF TrimBar::track() const
{
    return QRectF(kHandleWidth, 4, width() - 2 * kHandleWidth, height() - 8);
}

// With a width of 420 and a duration of 4000000, time 1000000 is at 10 + 400 * 0.25 = 110. A zero
// duration gives the left edge instead of a division by zero.
double TrimBar::xOf(MediaTime time) const
{
    const QRectF area = track();
    return m_duration <= 0 ? area.left() : area.left() + area.width() * double(time) / double(m_duration);
}

// The inverse of xOf. Points beyond the track count as its nearest end, so a drag may leave the
// widget.
MediaTime TrimBar::timeAt(double x) const
{
    const QRectF area = track();
    if (area.width() <= 0)
        return 0;
    return MediaTime(std::clamp((x - area.left()) / area.width(), 0.0, 1.0) * double(m_duration));
}

QRectF TrimBar::handleRect(MediaTime time, Handle handle) const
{
    const double x = xOf(time);
    // The in handle lies left of its time and the out handle right of it, so neither covers the
    // kept stretch.
    const double left = handle == Handle::In ? x - kHandleWidth : x;
    return QRectF(left, 0, kHandleWidth, height());
}

void TrimBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = track();
    painter.fillRect(area, QColor(60, 60, 60));
    const QRectF kept(QPointF(xOf(m_in), area.top()), QPointF(xOf(m_out), area.bottom()));
    painter.fillRect(kept, QColor(110, 110, 110));
    const QColor frame(255, 204, 0);
    painter.setPen(QPen(frame, 3));
    painter.drawLine(kept.topLeft(), kept.topRight());
    painter.drawLine(kept.bottomLeft(), kept.bottomRight());
    painter.setPen(Qt::NoPen);
    painter.setBrush(frame);
    painter.drawRoundedRect(handleRect(m_in, Handle::In), 3, 3);
    painter.drawRoundedRect(handleRect(m_out, Handle::Out), 3, 3);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(xOf(m_position), 0), QPointF(xOf(m_position), height()));
}

void TrimBar::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const double toIn = std::abs(at.x() - handleRect(m_in, Handle::In).center().x());
    const double toOut = std::abs(at.x() - handleRect(m_out, Handle::Out).center().x());
    // The handle whose centre is nearer wins, and a tie goes to the in handle. It jumps to the
    // pointer at once, before any move.
    m_dragged = toIn <= toOut ? Handle::In : Handle::Out;
    moveHandle(m_dragged, timeAt(at.x()));
}

void TrimBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragged != Handle::None)
        moveHandle(m_dragged, timeAt(event->position().x()));
}

void TrimBar::mouseReleaseEvent(QMouseEvent*)
{
    m_dragged = Handle::None;
}

void TrimBar::moveHandle(Handle handle, MediaTime time)
{
    // Capping the gap at the duration keeps the bounds of the clamps in order. With out at
    // 3000000, an in handle dragged to 3500000 stops at 2900000; in a 50000 long movie the handles
    // stay at 0 and 50000.
    const MediaTime room = std::min(kShortestKept, m_duration);
    if (handle == Handle::In) {
        m_in = std::clamp<MediaTime>(time, 0, std::max<MediaTime>(0, m_out - room));
        emit inTimeChanged(m_in);
    } else {
        m_out = std::clamp<MediaTime>(time, std::min(m_duration, m_in + room), m_duration);
        emit outTimeChanged(m_out);
    }
    update();
}
