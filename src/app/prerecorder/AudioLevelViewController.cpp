/*
 * Keeps a microphone's meter, gain slider and automatic gain in step. Decibel readings arrive in
 * powerLevelChangedTo, which scales them for the indicator and feeds the same figure to automatic
 * gain; the steps that result come back through automaticGainControl, which changes the device
 * first and the slider after it. A one-second timer rereads the device's gain, so a change made
 * elsewhere also reaches the slider. When microphones come or go, the monitor and the gain are
 * taken again from the current input device.
 */
#include "AudioLevelViewController.h"

#include "AudioDeviceHelper.h"
#include "LevelIndicator.h"
#include "ModelHelper.h"
#include "RecordingSettings.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// None when the identifier names no microphone whose volume can be reached.
std::optional<AudioDeviceGain> gainOf(const QString& deviceID)
{
    AudioDeviceGain gain(deviceID);
    if (gain.audioDeviceID() == 0)
        return std::nullopt;
    return gain;
}

} // namespace

AudioLevelViewController::AudioLevelViewController(QWidget* parent)
    : ViewController(parent)
    , m_deviceGain(gainOf(AudioDeviceHelper::currentInputDeviceID()))
{
    setObjectName(QStringLiteral("audioLevelViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_contentView = new QWidget(this);
    layout->addWidget(m_contentView);
    auto* row = new QHBoxLayout(m_contentView);
    m_levelIndicator = new LevelIndicator(m_contentView);
    m_levelIndicator->setObjectName(QStringLiteral("levelIndicator"));
    m_volumeSlider = new QSlider(Qt::Horizontal, m_contentView);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setRange(0, sliderSteps);
    m_autoEnabledButton = new QPushButton(tr("Auto"), m_contentView);
    m_autoEnabledButton->setObjectName(QStringLiteral("autoEnabledButton"));
    m_autoEnabledButton->setCheckable(true);
    m_autoEnabledButton->setToolTip(tr("Automatic gain"));
    auto* meters = new QVBoxLayout;
    meters->addWidget(m_levelIndicator);
    meters->addWidget(m_volumeSlider);
    row->addLayout(meters, 1);
    row->addWidget(m_autoEnabledButton);
    // Values set from the device come in with signals blocked; only the presenter's reach it.
    connect(m_volumeSlider, &QSlider::valueChanged, this, &AudioLevelViewController::volumeSliderChanged);
    // Connected to clicked, not toggled: setChecked in enableControls and disableControls emits no
    // click, so adjusting the button from code never overwrites the saved setting.
    connect(m_autoEnabledButton, &QAbstractButton::clicked, this, &AudioLevelViewController::autoEnabledButtonPressed);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &AudioLevelViewController::updateVolumeSlider);
    // Comes last because it uses the widgets, the timer and the connections made above.
    viewDidLoad();
}

AudioLevelViewController::~AudioLevelViewController()
{
    m_timer.stop();
    // The monitor stops before the members go: m_autoGainControl is declared after m_levelMonitor
    // and so is destroyed first, and a reading delivered in between would add a sample to a dead
    // object.
    if (m_levelMonitor)
        m_levelMonitor->stopMonitoring();
    m_autoGainControl.stop();
}

// The watcher is attached even without a microphone, so that one plugged in later brings the
// controls to life.
void AudioLevelViewController::viewDidLoad()
{
    m_microphoneChangeManager.setDelegate(this);
    if (AudioDeviceHelper::currentInputDeviceID().isEmpty()) {
        disableControls();
        return;
    }
    enableControls();
}

// Leaves the saved automatic-gain setting alone, so enableControls can restore the presenter's
// choice when a microphone turns up.
void AudioLevelViewController::disableControls()
{
    m_controlsEnabled = false;
    m_timer.stop();
    m_autoGainControl.stop();
    m_autoEnabledButton->setChecked(false);
    m_autoEnabledButton->setEnabled(false);
    setAutoEnabledImage(QStringLiteral("AutoAudioOff"));
    m_volumeSlider->setEnabled(false);
    // Signals are not blocked here, but the only call comes during construction, when the slider
    // is still at 0, so valueChanged is not emitted.
    m_volumeSlider->setValue(0);
    m_levelIndicator->setEnabled(false);
    m_levelIndicator->setDoubleValue(0);
}

void AudioLevelViewController::enableControls()
{
    m_controlsEnabled = true;
    m_autoEnabledButton->setEnabled(true);
    // Provisional: startAutomaticGainControl below locks the slider again if the saved setting is
    // on.
    m_volumeSlider->setEnabled(true);
    m_levelIndicator->setEnabled(true);
    startMeter();
    if (m_deviceGain)
        setSliderGain(m_deviceGain->getDeviceGain());
    m_timer.start();
    m_autoEnabledButton->setChecked(ModelHelper::sharedHelper().recordingSettings()->isAutoGainEnabled());
    if (m_autoEnabledButton->isChecked())
        startAutomaticGainControl();
    else
        stopAutomaticGainControl();
}

void AudioLevelViewController::update()
{
    if (m_levelMonitor)
        m_levelMonitor->stopMonitoring();
    m_deviceGain = gainOf(AudioDeviceHelper::currentInputDeviceID());
    startMeter();
    if (m_deviceGain)
        setSliderGain(m_deviceGain->getDeviceGain());
}

// Picks up volumes set outside this view, such as in a system mixer. The value is shown without
// being written back.
void AudioLevelViewController::updateVolumeSlider()
{
    if (m_deviceGain)
        setSliderGain(m_deviceGain->getDeviceGain());
}

void AudioLevelViewController::volumeSliderChanged()
{
    // Position 400 of 1000 becomes a gain of 0.4.
    if (m_deviceGain)
        m_deviceGain->setDeviceGain(float(m_volumeSlider->value()) / sliderSteps);
}

void AudioLevelViewController::autoEnabledButtonPressed()
{
    // Qt has already flipped a checkable button when clicked arrives, so this is the new state.
    const bool on = m_autoEnabledButton->isChecked();
    ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(on);
    if (on)
        startAutomaticGainControl();
    else
        stopAutomaticGainControl();
}

void AudioLevelViewController::powerLevelChangedTo(float powerLevel)
{
    // Maps -36 to 0 dB linearly onto 0 to the indicator's maximum. With a maximum of 100, -18 dB
    // gives 100 * 18 / 36 = 50. Nothing is clamped: -54 dB gives -50 and 6 dB gives about 116.7.
    const float level = float(m_levelIndicator->maxValue()) * (powerLevel + 36.0f) / 36.0f;
    m_levelIndicator->setDoubleValue(level);
    // Samples are passed on even while automatic gain is off.
    m_autoGainControl.addSample(level);
}

void AudioLevelViewController::automaticGainControl(AutomaticGainControl&, float shouldAdjustVolume)
{
    if (!m_deviceGain)
        return;
    m_deviceGain->setDeviceGain(m_deviceGain->getDeviceGain() + shouldAdjustVolume);
    // The gain is read back instead of reusing the sum, so the slider shows what the device kept:
    // 0.99 plus a step of 0.025 ends at 1.0, position 1000, not 1015.
    setSliderGain(m_deviceGain->getDeviceGain());
}

// A microphone chosen before the sound server first answered gets its volume once the server
// lists it.
void AudioLevelViewController::microphoneAdded(const QString&)
{
    if (AudioDeviceHelper::currentInputDeviceID().isEmpty())
        return;
    // With the controls already on and a gain in hand, neither branch runs, so plugging in another
    // microphone does not restart the meter.
    if (!m_controlsEnabled) {
        // Has to precede enableControls, which sets the slider from m_deviceGain but does not look
        // the device up itself.
        m_deviceGain = gainOf(AudioDeviceHelper::currentInputDeviceID());
        enableControls();
    } else if (!m_deviceGain) {
        update();
    }
}

// Runs whichever microphone went. If it was not the current one, the same device is simply opened
// again.
void AudioLevelViewController::microphoneRemoved(const QString&)
{
    update();
}

QString AudioLevelViewController::autoEnabledImage() const
{
    return m_autoEnabledButton->property("image").toString();
}

void AudioLevelViewController::startMeter()
{
    m_levelMonitor = std::make_unique<AudioLevelMonitor>(AudioDeviceHelper::currentInputDeviceID());
    // Set before monitoring starts, so that the first reading already has a receiver.
    m_levelMonitor->setDelegate(this);
    m_levelMonitor->startMonitoring();
}

void AudioLevelViewController::setSliderGain(float gain)
{
    // Without the blocker the rounded position would go back to the device: a gain of 0.4756 shows
    // as 476 and would then be written as 0.476.
    const QSignalBlocker quiet(m_volumeSlider);
    m_volumeSlider->setValue(int(std::lround(gain * sliderSteps)));
}

void AudioLevelViewController::startAutomaticGainControl()
{
    // A second call while running must not start the control again; the slider is already locked
    // by then.
    if (m_autoGainControl.isRunning())
        return;
    m_autoGainControl.setDelegate(this);
    // Samples are on the indicator's scale, so the control needs the same maximum.
    m_autoGainControl.dMax = float(m_levelIndicator->maxValue());
    // A step of 0.025 is 25 of the slider's 1000 positions.
    m_autoGainControl.adjustmentScale = 0.025f;
    m_autoGainControl.start();
    m_volumeSlider->setEnabled(false);
    setAutoEnabledImage(QStringLiteral("AutoAudioOn"));
}

// Also called when automatic gain was never started, to put the slider and the label into their
// manual state.
void AudioLevelViewController::stopAutomaticGainControl()
{
    m_autoGainControl.stop();
    m_volumeSlider->setEnabled(true);
    setAutoEnabledImage(QStringLiteral("AutoAudioOff"));
}

void AudioLevelViewController::setAutoEnabledImage(const QString& name)
{
    m_autoEnabledButton->setProperty("image", name);
    m_autoEnabledButton->setText(name == QStringLiteral("AutoAudioOn") ? tr("Auto: On") : tr("Auto: Off"));
}
