#pragma once

#include "ViewController.h"

class LostAudioMonitor;
class QCheckBox;

// Tells the presenter that the microphone has been silent for a while; its
// check box ends the alarms for the rest of this recording.
class LostAudioDialogViewController : public ViewController
{
    Q_OBJECT

public:
    explicit LostAudioDialogViewController(QWidget* parent = nullptr);

    void setLostAudioMonitor(LostAudioMonitor* monitor) { m_lostAudioMonitor = monitor; }
    LostAudioMonitor* lostAudioMonitor() const { return m_lostAudioMonitor; }
    QCheckBox* dontShowCheckbox() const { return m_dontShowCheckbox; }
    void alertClose();

private:
    LostAudioMonitor* m_lostAudioMonitor = nullptr;
    QCheckBox* m_dontShowCheckbox;
};
