/*
 * Times the gaps between timer ticks on the GUI thread and keeps the longest with a likely cause.
 * Between two ticks, eventFilter notes which event held the thread longest; tick then prefers a
 * slow-work span over that event and starts a new window. Times within a window count from the
 * last tick.
 */
#include "StallProbe.h"

#include "SlowWork.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QSaveFile>

namespace {

constexpr std::chrono::milliseconds tickPeriod{10};

QString describeEvent(const QObject* receiver, const QEvent* event)
{
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    return QStringLiteral("%1 to %2")
        .arg(type ? QString::fromLatin1(type) : QString::number(event->type()),
             QString::fromLatin1(receiver->metaObject()->className()));
}

} // namespace

StallProbe::StallProbe(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickPeriod);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void StallProbe::start()
{
    m_longestStall = std::chrono::milliseconds{0};
    m_longestStallCause.clear();
    // Drops a span entered before the measurement, which would otherwise be blamed for the first
    // gap.
    SlowWork::takeLastOnGuiThread();
    QCoreApplication::instance()->installEventFilter(this);
    m_sinceLastTick.start();
    m_timer.start();
}

void StallProbe::stop()
{
    m_timer.stop();
    QCoreApplication::instance()->removeEventFilter(this);
}

// An event's hold is known only when the next one begins, so each call closes the previous event
// and opens the new one. Returning false lets delivery go on.
bool StallProbe::eventFilter(QObject* receiver, QEvent* event)
{
    const qint64 now = m_sinceLastTick.elapsed();
    if (!m_lastEvent.isEmpty() && now - m_lastEventStart > m_longestEventHold) {
        m_longestEventHold = now - m_lastEventStart;
        m_longestHoldingEvent = m_lastEvent;
    }
    m_lastEvent = describeEvent(receiver, event);
    m_lastEventStart = now;
    return false;
}

void StallProbe::tick()
{
    // A restart value of 135 ms means a stall of 125 ms.
    const auto gap = std::chrono::milliseconds{m_sinceLastTick.restart()} - tickPeriod;
    // Taken on every tick, even without a new record, so an old span is not blamed for a later
    // stall.
    const char* span = SlowWork::takeLastOnGuiThread();
    if (gap > m_longestStall) {
        m_longestStall = gap;
        m_longestStallCause = span ? QString::fromLatin1(span) : m_longestHoldingEvent;
        writeReport();
    }
    // The tick's own timer event is being delivered now; the next window starts with it.
    m_lastEventStart = 0;
    // Below zero, so that even an event held for 0 ms is noted.
    m_longestEventHold = -1;
    m_longestHoldingEvent.clear();
}

QString StallProbe::report() const
{
    return QStringLiteral("%1 ms\t%2").arg(m_longestStall.count()).arg(m_longestStallCause);
}

void StallProbe::writeReport() const
{
    if (m_reportFile.isEmpty())
        return;
    QSaveFile file(m_reportFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(report().toUtf8() + '\n');
        file.commit();
    }
}
