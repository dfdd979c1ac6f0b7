/*
 * Turns the kernel's running tick counters into loads by comparing each reading with the one
 * before. takeSample reads the counters and works out two percentages; recordSample puts them into
 * a ring of four slots and reports the means to the observer. Nothing here locks, so calls on one
 * monitor must not overlap.
 */
#include "CPUMonitor.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <sys/utsname.h>
#include <thread>

namespace {
std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(64 * 1024);
}

// Until the ring is full, the slots in use are the first ones, so count must be at least 1 and at
// most slotCount. Order does not matter to a mean.
float meanOfFirst(const std::array<float, CPUMonitor::slotCount>& values, int count)
{
    return std::accumulate(values.begin(), values.begin() + count, 0.0f) / float(count);
}
} // namespace

CPUMonitor::CPUMonitor() : m_processorCount(int(std::max(1u, std::thread::hardware_concurrency())))
{
    utsname names{};
    if (::uname(&names) == 0)
        m_OSVersion = kernelReleaseNumber(QString::fromUtf8(names.release));
    // With no earlier reading, this sample is measured from zero and so covers the time since
    // boot. No observer can be set yet.
    takeSample();
}

float CPUMonitor::kernelReleaseNumber(const QString& release)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+)(\\.\\d+)?")).match(release);
    return match.hasMatch() ? match.captured(0).toFloat() : 0.0f;
}

std::optional<CPUMonitor::Counters> CPUMonitor::readCounters()
{
    const std::optional<QByteArray> stat = readSmallFile(QStringLiteral("/proc/stat"));
    const std::optional<QByteArray> own = readSmallFile(QStringLiteral("/proc/self/stat"));
    if (!stat || !own)
        return std::nullopt;
    // "cpu  user nice system idle iowait irq softirq steal ..."
    const QList<QByteArray> totals = stat->left(stat->indexOf('\n')).simplified().split(' ');
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = own->mid(own->lastIndexOf(')') + 2).split(' ');
    if (totals.size() < 9 || totals[0] != "cpu" || fields.size() < 13)
        return std::nullopt;
    Counters counters;
    // Stops after steal, since the guest times that follow are already contained in user and nice.
    for (int i = 1; i < std::min<qsizetype>(totals.size(), 9); ++i)
        counters.totalTicks += totals[i].toULongLong();
    const std::uint64_t idle = totals[4].toULongLong() + totals[5].toULongLong();
    counters.busyTicks = counters.totalTicks - std::min(idle, counters.totalTicks);
    // The list starts at field 3, so field 14 has index 11 and field 15 index 12.
    counters.ownTicks = fields[11].toULongLong() + fields[12].toULongLong();
    return counters;
}

void CPUMonitor::takeSample()
{
    const std::optional<Counters> now = readCounters();
    if (!now)
        return;
    // The min turns a counter that went backwards into a difference of 0 instead of a huge
    // unsigned number.
    const double totalDelta = double(now->totalTicks - std::min(m_previous.totalTicks, now->totalTicks));
    const double busyDelta = double(now->busyTicks - std::min(m_previous.busyTicks, now->busyTicks));
    const double ownDelta = double(now->ownTicks - std::min(m_previous.ownTicks, now->ownTicks));
    m_previous = *now;
    if (totalDelta <= 0)
        return;
    // Per cent of one processor, as a process list reports it.
    const double perProcessor = totalDelta / m_processorCount;
    // With 4 processors and 400 ticks passed, one processor had 100: 50 own ticks give 50, and 250
    // busy ticks leave 200 for the others.
    recordSample(float(100.0 * ownDelta / perProcessor),
                 float(100.0 * std::max(0.0, busyDelta - ownDelta) / perProcessor));
}

void CPUMonitor::recordSample(float myUsage, float otherUsage)
{
    const int slot = m_sampleNum;
    m_myCPUUsage[slot] = myUsage;
    m_otherCPUUsage[slot] = otherUsage;
    m_sampleNum = (slot + 1) % slotCount;
    m_totalSamples = std::min(m_totalSamples + 1, slotCount);
    if (m_observer)
        m_observer(meanOfFirst(m_myCPUUsage, m_totalSamples), meanOfFirst(m_otherCPUUsage, m_totalSamples));
}
