/*
 * Builds and runs the window where the presenter picks a microphone and switches system audio on
 * or off. The constructor sets up the widgets, then viewDidLoad() wires the device watcher and the
 * level monitor, and reloadData() fills the list from m_microphones. Device changes arrive through
 * the delegate methods and rebuild the list; level changes move the indicator, driven by a timer
 * that starts when the window appears. Rows and m_microphones share one order, and okPressed()
 * relies on that to turn the selected row into a device name before it writes the settings.
 */
#include "AudioSelectorViewController.h"

#include "AudioDeviceHelper.h"
#include "AudioSelectorCell.h"
#include "AudioSelectorViewControllerDelegate.h"
#include "LevelIndicator.h"
#include "LoginManager.h"
#include "ModelHelper.h"
#include "Preferences.h"
#include "Presenter.h"
#include "PulseAudioConnection.h"
#include "RecordingSettings.h"
#include "ULVOAudioInstaller.h"
#include "WindowCentering.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

AudioSelectorViewController::AudioSelectorViewController(QWidget* parent)
    : ViewController(parent)
    , m_microphones(currentMicrophones())
{
    setObjectName(QStringLiteral("audioSelector"));
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("Choose a Microphone"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_tableView = new QListWidget(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_tableView, 1);
    auto* systemAudio = new QHBoxLayout;
    m_systemAudioCheckbox = new QCheckBox(tr("Record system audio"), this);
    m_systemAudioCheckbox->setObjectName(QStringLiteral("systemAudioCheckbox"));
    m_systemAudioIndicator = new LevelIndicator(this);
    m_systemAudioIndicator->setObjectName(QStringLiteral("systemAudioIndicator"));
    systemAudio->addWidget(m_systemAudioCheckbox);
    systemAudio->addWidget(m_systemAudioIndicator, 1);
    layout->addLayout(systemAudio);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &AudioSelectorViewController::okPressed);
    connect(m_tableView, &QListWidget::itemSelectionChanged, this, &AudioSelectorViewController::selectionChanged);
    resize(420, 360);
    viewDidLoad();
    reloadData();
}

// The meters stop before the window goes.
AudioSelectorViewController::~AudioSelectorViewController()
{
    if (m_systemAudioLevelMonitor) {
        m_systemAudioLevelMonitor->systemAudioMonitor().stopRunning();
        m_systemAudioLevelMonitor->timer().stop();
    }
    // The rows and their cells are destroyed while this object is still whole, not later when the
    // base class deletes its child widgets.
    m_tableView->clear();
}

void AudioSelectorViewController::viewDidLoad()
{
    m_microphoneChangeManager.setDelegate(this);
    m_systemAudioLevelMonitor = std::make_unique<SystemAudioLevelMonitor>();
    m_systemAudioLevelMonitor->setDelegate(this);
    if (!ULVOAudioInstaller::systemAudioInstalled())
        ULVOAudioInstaller::promptUserToInstall();
    // The box shows the stored setting even when system audio is unavailable; it is merely
    // disabled then.
    m_systemAudioCheckbox->setChecked(ModelHelper::sharedHelper().recordingSettings()->isSystemAudioEnabled());
    m_systemAudioCheckbox->setEnabled(ULVOAudioInstaller::systemAudioInstalled());
}

void AudioSelectorViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        centerInScreen(*this, *primary);
    if (!m_systemAudioLevelMonitor)
        return;
    m_systemAudioLevelMonitor->systemAudioMonitor().startRunning();
    QTimer& timer = m_systemAudioLevelMonitor->timer();
    // Showing the window again would otherwise add a second connection and update the monitor
    // twice per tick. At 100 ms the level is refreshed about ten times a second.
    timer.disconnect();
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, this, [this] { m_systemAudioLevelMonitor->updateAudioMonitor(); });
    timer.start();
}

std::optional<QList<AudioSelectorViewController::Microphone>> AudioSelectorViewController::currentMicrophones()
{
    QList<Microphone> microphones;
    for (const Microphone& source : QVXCapture::PulseAudioConnection::shared().sources()) {
        if (!source.isMonitor)
            microphones << source;
    }
    // A list that is present is therefore never empty. If the server offers nothing but the
    // monitor of its speakers, the loop skips it and the result is nullopt.
    if (microphones.isEmpty())
        return std::nullopt;
    return microphones;
}

// The current microphone's row is selected as the rows are made.
void AudioSelectorViewController::reloadData()
{
    m_tableView->clear();
    const QString current = AudioDeviceHelper::currentInputDeviceID();
    for (const Microphone& microphone : m_microphones.value_or(QList<Microphone>())) {
        auto* item = new QListWidgetItem(m_tableView);
        item->setSizeHint(QSize(0, AudioSelectorCell::rowHeight));
        auto* cell = new AudioSelectorCell;
        m_tableView->setItemWidget(item, cell);
        // The cell is attached before this, since setCurrentItem() can emit itemSelectionChanged
        // and selectionChanged() then looks up each row's cell.
        if (QString::fromStdString(microphone.name) == current)
            m_tableView->setCurrentItem(item);
        cell->setAudioDevice(microphone);
    }
    // Needed when no name matches the current device: nothing is selected then, and the new cells
    // still get their emphasis set.
    selectionChanged();
}

AudioSelectorCell* AudioSelectorViewController::cellForRow(int row) const
{
    return qobject_cast<AudioSelectorCell*>(m_tableView->itemWidget(m_tableView->item(row)));
}

void AudioSelectorViewController::selectionChanged()
{
    // Goes over all rows, not just the new one, so that the row selected before loses its
    // emphasis. A row without a cell is passed over.
    for (int row = 0; row < m_tableView->count(); ++row) {
        if (AudioSelectorCell* cell = cellForRow(row))
            cell->setEmphasized(m_tableView->item(row)->isSelected());
    }
}

// Without a selected row the microphone chosen before stays.
void AudioSelectorViewController::okPressed()
{
    const RecordingSettingsPtr settings = ModelHelper::sharedHelper().recordingSettings();
    const QList<QListWidgetItem*> selected = m_tableView->selectedItems();
    if (m_microphones && !selected.isEmpty()) {
        // Row 1 of the list is element 1 of m_microphones, since refreshList() replaces both
        // together.
        const QString chosen = QString::fromStdString(m_microphones->at(m_tableView->row(selected.front())).name);
        settings->setAudioDeviceID(chosen);
        if (m_delegate != nullptr)
            m_delegate->audioSelector(*this, chosen);
    }
    settings->setIsSystemAudioEnabled(m_systemAudioCheckbox->isChecked());
    if (const PresenterPtr presenter = LoginManager::shared().loggedInPresenter()) {
        Preferences& preferences = Preferences::sharedPreferences();
        preferences.setSystemAudioEnabled(m_systemAudioCheckbox->isChecked(), presenter->emailAddress());
        // Reads the identifier back from the settings, so that with no row selected the earlier
        // microphone is saved again. Both preferences are stored with the presenter's email
        // address, and with nobody logged in only the recording settings change.
        preferences.setPreferredAudioInputDevice(settings->audioDeviceID(), presenter->emailAddress());
    }
    close();
}

void AudioSelectorViewController::cancelOperation()
{
    close();
}

void AudioSelectorViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    ViewController::keyPressEvent(event);
}

void AudioSelectorViewController::refreshList()
{
    m_microphones = currentMicrophones();
    reloadData();
}

void AudioSelectorViewController::microphoneAdded(const QString&)
{
    refreshList();
}

void AudioSelectorViewController::microphoneRemoved(const QString&)
{
    refreshList();
}

void AudioSelectorViewController::systemAudioLevelChangedTo(double level)
{
    // The level is a fraction of the full scale: with a maximum of 100, 0.25 puts the indicator at
    // 25.
    m_systemAudioIndicator->setDoubleValue(m_systemAudioIndicator->maxValue() * level);
}
