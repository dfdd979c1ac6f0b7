#include "Timer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace {

// Grid positions are sums of float periods; this absorbs their rounding
// when an offset is compared against the grid.
constexpr double kGridTolerance = 1e-9;

// Faster than this no tick could run, and whole periods would no longer fit
// the counters; far slower, and a period no longer fits a float.
constexpr float kMaxTicksPerSecond = 1e9f;

bool isUsableRate(float rate)
{
    return rate > 0 && rate <= kMaxTicksPerSecond && std::isfinite(1.0f / rate);
}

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
    if (!isUsableRate(ticksPerSecond))
        throw std::invalid_argument("Timer: ticks per second must be a positive number");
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
    if (!isUsableRate(rate)) {
        m_isRunning = false;
        return n;
    }
    const double period = periodOf(rate);

    m_tickStartTime = now();
    tick();
    m_tickEndTime = now();
    m_overrunTicks = static_cast<int32_t>(std::min((m_tickEndTime - m_tickStartTime) / period, double(INT32_MAX)));
    tickFinished();

    n += m_overrunTicks + 1;
    const double dueOffset = tickOffset(n, rate);
    sleepUntil(m_startTime + dueOffset);

    const float newRate = m_ticksPerSecond;
    if (newRate != rate && isUsableRate(newRate))
        n = indexBeforeOffset(dueOffset, newRate);
    return n;
}

double Timer::tickOffset(int64_t n, float rate)
{
    const int64_t whole = static_cast<int64_t>(rate);
    // Below one tick a second no whole second holds a tick to restart on.
    if (whole == 0)
        return static_cast<double>(n) * periodOf(rate);
    return static_cast<double>(n / whole) + static_cast<double>(n % whole) * periodOf(rate);
}

int64_t Timer::indexBeforeOffset(double offset, float rate)
{
    const int64_t whole = static_cast<int64_t>(rate);
    if (whole == 0)
        return static_cast<int64_t>(std::ceil(offset / periodOf(rate) - kGridTolerance)) - 1;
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

// Slept a second at most at a time, so that the wait of a very slow timer
// never overflows a clock's count.
void Timer::sleepUntil(double due)
{
    for (double remaining = due - now(); remaining > 0; remaining = due - now())
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(std::min(remaining, 1.0) * 1e6)));
}
