#pragma once

#include "QVXWriterExport.h"
#include "Thread.h"

#include <atomic>
#include <cstdint>

// Fixed-rate loop on its own thread. Ticks are due on a grid that restarts on
// every whole second after the start; ticks that fall inside a long tick are
// skipped, never made up. Below one tick a second the ticks simply follow
// each other one period apart. The deriving class may change
// m_ticksPerSecond while the loop runs; a rate that is not a positive number
// (up to 1e9) ends the loop, as there is no period to wait for.
class QVXWRITER_EXPORT Timer : public Thread {
public:
    // Throws std::invalid_argument for a rate that is not a positive number up
    // to 1e9.
    Timer(float ticksPerSecond, int priority, int policy);

    void run() override;
    // Takes effect at the end of the current pass.
    virtual void stop();
    virtual void tick() = 0;
    // Called after every tick, once m_overrunTicks holds that tick's overrun.
    virtual void tickFinished() = 0;

    std::atomic<bool> m_isRunning { false };
    std::atomic<float> m_ticksPerSecond;
    int32_t m_overrunTicks = 0;
    double m_startTime = 0;
    double m_tickStartTime = 0;
    double m_tickEndTime = 0;

protected:
    // Seconds from the start at which tick n is due at the given rate.
    static double tickOffset(int64_t n, float rate);
    // The index j whose successor j + 1 is the first tick of the rate's grid
    // due at or after the given offset.
    static int64_t indexBeforeOffset(double offset, float rate);
    static double now();

private:
    int64_t runPass(int64_t n);
    static void sleepUntil(double due);
};
