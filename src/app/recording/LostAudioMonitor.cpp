/*
 * Averages the last ten level readings and raises one alarm when the average has stayed below the
 * limit for longer than the time frame. Each reading arrives through powerLevelChangedTo, which
 * restarts the silence clock on sound. When the meter has lost its microphone, a new default meter
 * takes its place.
 */
#include "LostAudioMonitor.h"

#include "FilePaths.h"
#include "PropertyList.h"

#include <numeric>
#include <utility>

namespace {

constexpr size_t s_rollingReadings = 10;

} // namespace

LostAudioMonitor::LostAudioMonitor()
    : LostAudioMonitor(AudioLevelMonitor::defaultMonitor(), &std::chrono::steady_clock::now)
{
}

// The clock must be initialised first, because the start of the silence is read from it.
LostAudioMonitor::LostAudioMonitor(std::unique_ptr<AudioLevelMonitor> meter, Clock clock)
    : m_clock(std::move(clock))
    , m_dateOfAudioLost(m_clock())
    , m_currentAudioMonitor(std::move(meter))
{
}

LostAudioMonitor::~LostAudioMonitor()
{
    m_currentAudioMonitor->stopMonitoring();
}

bool LostAudioMonitor::monitorLostAudio()
{
    const auto configuration = PropertyList::readDictionary(FilePaths::uploaderPlistPath());
    if (!configuration)
        return false;
    // Only a real boolean switches monitoring on; a text "true" or the number 1 counts as off.
    const QVariant value = configuration->value(QStringLiteral("monitorLostAudio"));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

float LostAudioMonitor::rollingDecibelAverage(float powerLevel)
{
    m_rollingAverage.push_back(powerLevel);
    if (m_rollingAverage.size() > s_rollingReadings)
        m_rollingAverage.pop_front();
    // Summed afresh: a running total would keep the rounding of a -1 000 000 dB reading after
    // that reading has left the window.
    m_decibelTotal = std::accumulate(m_rollingAverage.begin(), m_rollingAverage.end(), 0.0f);
    return m_decibelTotal / static_cast<float>(m_rollingAverage.size());
}

void LostAudioMonitor::powerLevelChangedTo(float powerLevel)
{
    m_replacedAudioMonitor.reset();
    if (m_currentAudioMonitor->hasLostItsMicrophone()) {
        followRecordedMicrophone();
        return;
    }
    const float mean = rollingDecibelAverage(powerLevel);
    const auto now = m_clock();
    // Written as a negation so that a mean that is not a number counts as sound, as does exactly
    // -70.
    if (!(mean < lostAudioDecibelLevel)) {
        m_dateOfAudioLost = now;
        m_hasShownLostAudio = false;
        return;
    }
    if (silentLongEnough(now) && !m_hasShownLostAudio) {
        m_hasShownLostAudio = true;
        if (m_delegate)
            m_delegate->didLoseAudio();
    }
}

void LostAudioMonitor::followRecordedMicrophone()
{
    // The old meter is still inside its own callback here, so it is stopped and kept rather than
    // destroyed. The averages and the silence clock carry over to the new meter.
    m_currentAudioMonitor->stopMonitoring();
    m_replacedAudioMonitor = std::exchange(m_currentAudioMonitor, AudioLevelMonitor::defaultMonitor());
    m_currentAudioMonitor->setDelegate(this);
    m_currentAudioMonitor->startMonitoring();
}

bool LostAudioMonitor::silentLongEnough(std::chrono::steady_clock::time_point now) const
{
    return std::chrono::duration<double>(now - m_dateOfAudioLost).count() > lostAudioTimeFrame;
}

void LostAudioMonitor::resetLostAudioClock()
{
    m_dateOfAudioLost = m_clock();
    m_hasShownLostAudio = false;
}
