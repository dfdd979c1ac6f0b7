#pragma once

#include "MicrophoneChangeManager.h"
#include "MicrophoneChangedManagerDelegate.h"
#include "PulseAudioDevices.h"
#include "SystemAudioLevelMonitor.h"
#include "SystemAudioLevelMonitorDelegate.h"
#include "ViewController.h"

#include <QList>

#include <memory>
#include <optional>

class AudioSelectorCell;
class AudioSelectorViewControllerDelegate;
class LevelIndicator;
class QCheckBox;
class QListWidget;

// A small window listing the microphones, each with its live level and input volume, and a
// switch for recording the computer's own sound with its level. OK stores the choice;
// Escape closes the window and stores nothing.
class AudioSelectorViewController : public ViewController,
                                    public MicrophoneChangedManagerDelegate,
                                    public SystemAudioLevelMonitorDelegate
{
    Q_OBJECT

public:
    using Microphone = QVXCapture::PulseAudioDevices::Source;

    explicit AudioSelectorViewController(QWidget* parent = nullptr);
    ~AudioSelectorViewController() override;

    void setDelegate(AudioSelectorViewControllerDelegate* delegate) { m_delegate = delegate; }
    void okPressed();
    void cancelOperation() override;
    void refreshList();
    // The sound server's sources that are not monitors; none when there are none.
    static std::optional<QList<Microphone>> currentMicrophones();

    void microphoneAdded(const QString& device) override;
    void microphoneRemoved(const QString& device) override;
    void systemAudioLevelChangedTo(double level) override;

    QListWidget* tableView() const { return m_tableView; }
    QCheckBox* systemAudioCheckbox() const { return m_systemAudioCheckbox; }
    LevelIndicator* systemAudioIndicator() const { return m_systemAudioIndicator; }
    const std::optional<QList<Microphone>>& microphones() const { return m_microphones; }
    AudioSelectorCell* cellForRow(int row) const;
    MicrophoneChangeManager& microphoneChangeManager() { return m_microphoneChangeManager; }

protected:
    void viewWillAppear() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void viewDidLoad();
    void reloadData();
    void selectionChanged();

    QListWidget* m_tableView = nullptr;
    QCheckBox* m_systemAudioCheckbox = nullptr;
    LevelIndicator* m_systemAudioIndicator = nullptr;
    std::optional<QList<Microphone>> m_microphones;
    std::unique_ptr<SystemAudioLevelMonitor> m_systemAudioLevelMonitor;
    MicrophoneChangeManager m_microphoneChangeManager;
    AudioSelectorViewControllerDelegate* m_delegate = nullptr;
};
