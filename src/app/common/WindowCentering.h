#pragma once

class QPoint;
class QScreen;
class QWidget;

// Puts the window's centre on the centre of the screen's full frame (the
// panels and docks it may hold count too), keeping the window's size. The
// recording window, the countdown and the display indicator open where the
// recording happens this way, whichever screen is primary.
void centerInScreen(QWidget& window, const QScreen& screen);

// Puts the window's centre on the point, moved as little as it takes to lie
// fully on the usable part of the screen that holds the point. A window that
// opens from another, or takes another's place, opens where that one was.
void centerOnPoint(QWidget& window, const QPoint& centre);
