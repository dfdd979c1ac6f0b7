/*
 * Runs one microphone's row. setAudioDevice binds the row to a device by replacing its monitor and
 * gain and starting the timer; from then on readings drive the indicator, the timer refreshes the
 * slider, and moving the slider sets the device's gain. Before that call the row is idle.
 */
#include "AudioSelectorCell.h"

#include "LevelIndicator.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int sliderSteps = 1000;

} // namespace

AudioSelectorCell::AudioSelectorCell(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("audioSelectorCell"));
    setFixedHeight(rowHeight);
    auto* layout = new QVBoxLayout(this);
    m_audioInputLabel = new QLabel(this);
    m_audioInputLevel = new LevelIndicator(this);
    m_audioInputLevelSlider = new QSlider(Qt::Horizontal, this);
    m_audioInputLevelSlider->setRange(0, sliderSteps);
    layout->addWidget(m_audioInputLabel);
    layout->addWidget(m_audioInputLevel);
    layout->addWidget(m_audioInputLevelSlider);
    setEmphasized(false);
    connect(m_audioInputLevelSlider, &QSlider::valueChanged, this, &AudioSelectorCell::audioInputLevelSliderChanged);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &AudioSelectorCell::updateLevels);
}

AudioSelectorCell::~AudioSelectorCell()
{
    m_timer.stop();
    if (m_levelMonitor)
        m_levelMonitor->stopMonitoring();
}

void AudioSelectorCell::setAudioDevice(const QVXCapture::PulseAudioDevices::Source& device)
{
    m_audioDevice = device;
    const QString uniqueID = QString::fromStdString(device.name);
    m_audioInputLabel->setText(QString::fromStdString(device.description));
    if (m_levelMonitor) {
        m_levelMonitor->stopMonitoring();
        // The new monitor is built before the assignment destroys the old one, so the old one is
        // detached first and cannot report another microphone's level to this row.
        m_levelMonitor->setDelegate(nullptr);
    }
    m_levelMonitor = std::make_unique<AudioLevelMonitor>(uniqueID);
    m_levelMonitor->setDelegate(this);
    m_levelMonitor->startMonitoring();
    // Cleared first, so that a device without a reachable volume does not leave the slider
    // controlling the previous microphone.
    m_deviceGain.reset();
    if (AudioDeviceGain gain(uniqueID); gain.audioDeviceID() != 0)
        m_deviceGain = gain;
    m_timer.start();
    // Shows the gain now instead of after the timer's first second.
    updateLevels();
}

void AudioSelectorCell::audioInputLevelSliderChanged()
{
    if (m_deviceGain)
        m_deviceGain->setDeviceGain(float(m_audioInputLevelSlider->value()) / sliderSteps);
}

void AudioSelectorCell::updateLevels()
{
    if (!m_deviceGain)
        return;
    // Keeps the refreshed, rounded position from being sent back to the device as if the user had
    // moved the slider.
    const QSignalBlocker quiet(m_audioInputLevelSlider);
    m_audioInputLevelSlider->setValue(int(std::lround(m_deviceGain->getDeviceGain() * sliderSteps)));
}

void AudioSelectorCell::powerLevelChangedTo(float powerLevel)
{
    // -36 dB is the empty end and 0 dB the full one, so -9 dB fills 27 / 36, three quarters of the
    // scale.
    m_audioInputLevel->setDoubleValue(m_audioInputLevel->maxValue() * (powerLevel + 36.0) / 36.0);
}

// A click on a row that is not selected selects it instead of moving its slider.
void AudioSelectorCell::setEmphasized(bool emphasized)
{
    // A transparent widget lets mouse events through to whatever lies beneath it.
    m_audioInputLevelSlider->setAttribute(Qt::WA_TransparentForMouseEvents, !emphasized);
    setAttribute(Qt::WA_TransparentForMouseEvents, !emphasized);
}
