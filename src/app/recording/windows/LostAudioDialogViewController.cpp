/*
 * Builds the dialog for a silent microphone and applies the presenter's answer when it is closed.
 * The Close button leads to alertClose, which reads the check box and passes the choice to the
 * lost-audio monitor set from outside through setLostAudioMonitor. The monitor is a plain pointer
 * that the dialog does not own, so it must outlive the dialog or be set to null first.
 */
#include "LostAudioDialogViewController.h"

#include "LostAudioMonitor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LostAudioDialogViewController::LostAudioDialogViewController(QWidget* parent)
    : ViewController(parent)
    , m_dontShowCheckbox(new QCheckBox(tr("Don't show this again during this recording"), this))
{
    setObjectName(QStringLiteral("lostAudioDialog"));
    setWindowTitle(tr("No Sound"));
    // A window of its own above the presenter's other windows, which may
    // cover the recording window; the recording goes on meanwhile.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    auto* title = new QLabel(tr("Your microphone seems to be silent"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* text = new QLabel(tr("No sound has reached the recording for a while. Check that the microphone is "
                               "connected, switched on and not muted."),
                            this);
    text->setWordWrap(true);
    m_dontShowCheckbox->setObjectName(QStringLiteral("dontShowCheckbox"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(m_dontShowCheckbox);
    layout->addWidget(close, 0, Qt::AlignRight);
    setMinimumWidth(380);
    connect(close, &QPushButton::clicked, this, &LostAudioDialogViewController::alertClose);
}

void LostAudioDialogViewController::alertClose()
{
    // Without a monitor the dialog still closes; the check box then has no effect.
    if (m_lostAudioMonitor) {
        if (m_dontShowCheckbox->isChecked())
            m_lostAudioMonitor->currentAudioMonitor().stopMonitoring();
        // The silence is timed afresh from here, so the stretch just reported does not count
        // towards another alarm.
        m_lostAudioMonitor->resetLostAudioClock();
    }
    window()->close();
}
