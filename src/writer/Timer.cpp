#include "Timer.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Grid positions are sums of float periods; this absorbs their rounding
// when an offset is compared against the grid.
constexpr double kGridTolerance = 1e-9;

double periodOf(float rate)
{
    const float period = 1.0f / rate;
    return static_cast<double>(period);
}

} // namespace

Timer::Timer(float ticksPerSecond, int priority, int policy)
    : Thread(priority, policy)
    , m_ticksPerSecond(ticksPerSecond)
{
}

void Timer::run()
{
    m_isRunning = true;
    m_startTime = now();
    int64_t n = 0;
    do {
        n = runPass(n);
    } while (m_isRunning);
}

void Timer::stop()
{
    m_isRunning = false;
}

int64_t Timer::runPass(int64_t n)
{
    const float rate = m_ticksPerSecond;
    const double period = periodOf(rate);

    m_tickStartTime = now();
    tick();
    m_tickEndTime = now();
    m_overrunTicks = static_cast<int32_t>((m_tickEndTime - m_tickStartTime) / period);
    tickFinished();

    n += m_overrunTicks + 1;
    const double dueOffset = tickOffset(n, rate);
    sleepUntil(m_startTime + dueOffset);

    const float newRate = m_ticksPerSecond;
    if (newRate != rate)
        n = indexBeforeOffset(dueOffset, newRate);
    return n;
}

double Timer::tickOffset(int64_t n, float rate)
{
    const int64_t whole = static_cast<int64_t>(rate);
    return static_cast<double>(n / whole) + static_cast<double>(n % whole) * periodOf(rate);
}

int64_t Timer::indexBeforeOffset(double offset, float rate)
{
    const int64_t whole = static_cast<int64_t>(rate);
    const double seconds = std::floor(offset);
    const double withinSecond = offset - seconds;
    int64_t index = static_cast<int64_t>(std::ceil(withinSecond / periodOf(rate) - kGridTolerance));
    int64_t first = static_cast<int64_t>(seconds) * whole + index;
    if (index >= whole)
        first = (static_cast<int64_t>(seconds) + 1) * whole;
    return first - 1;
}

double Timer::now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Timer::sleepUntil(double due)
{
    const double remaining = due - now();
    if (remaining > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(remaining * 1e6)));
}
