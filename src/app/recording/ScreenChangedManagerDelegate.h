#pragma once

#include <QtGlobal>

// Told by the display watcher when the recorded display changed or went away.
class ScreenChangedManagerDelegate {
public:
    virtual ~ScreenChangedManagerDelegate() = default;
    virtual void screenChanged(quint32 display) = 0;
    virtual void screenChangedToNoScreen() = 0;
};
