#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// Measures how long the GUI thread goes without turning its event loop: a
// 10-ms timer on that thread notes the longest gap between its ticks, and what
// was under way then (the slow-work span the thread entered, else the event it
// was delivering). Road tests print the figure; benchmarks hold it to a bound.
class StallProbe : public QObject
{
public:
    explicit StallProbe(QObject* parent = nullptr);

    void start();
    void stop();

    // The longest time between two ticks beyond the timer's own period.
    std::chrono::milliseconds longestStall() const { return m_longestStall; }
    // What the GUI thread was doing through the longest stall, empty when nothing was noted.
    QString longestStallCause() const { return m_longestStallCause; }
    // The figure and its cause in one line: "120 ms\tcause".
    QString report() const;
    // A file rewritten with the report whenever the longest stall grows, so a program that is
    // killed leaves its figure too.
    void setReportFile(const QString& path) { m_reportFile = path; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    void tick();
    void writeReport() const;

    QTimer m_timer;
    QElapsedTimer m_sinceLastTick;
    std::chrono::milliseconds m_longestStall{0};
    QString m_longestStallCause;
    QString m_reportFile;
    // Within the current tick: the event being delivered, when its delivery began, and the event
    // that held the thread longest before the next one began.
    QString m_lastEvent;
    qint64 m_lastEventStart = 0;
    qint64 m_longestEventHold = -1;
    QString m_longestHoldingEvent;
};
