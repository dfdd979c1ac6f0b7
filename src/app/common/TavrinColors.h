#pragma once

#include <QColor>

// The windows' palette. Each colour is chosen on first use, by portable mode
// as it is then, and kept for the life of the process.
class TavrinColors
{
public:
    static QColor mainBackground();
    static QColor secondaryViewBackground();
    static QColor secondaryViewTitleBar();
    static QColor darkBackground();
};
