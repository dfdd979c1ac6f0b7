#pragma once

#include <QString>

class AudioSelectorViewController;

// Told the microphone the presenter chose, by its unique identifier.
class AudioSelectorViewControllerDelegate {
public:
    virtual ~AudioSelectorViewControllerDelegate() = default;
    virtual void audioSelector(AudioSelectorViewController& selector, const QString& didSelectAudioDevice) = 0;
};
