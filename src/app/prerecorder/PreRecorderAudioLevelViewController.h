#pragma once

#include "AudioLevelViewController.h"

// The level view as the pre-recorder's panel: with a title bar, in the panels' colours.
class PreRecorderAudioLevelViewController : public AudioLevelViewController
{
    Q_OBJECT

public:
    explicit PreRecorderAudioLevelViewController(QWidget* parent = nullptr);

private:
    QWidget* m_titleBarView = nullptr;
};
