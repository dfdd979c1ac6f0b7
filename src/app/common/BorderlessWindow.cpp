/*
 * Builds a frameless top-level widget, filtering the caller's window flags before Qt sees them.
 */
#include "BorderlessWindow.h"

namespace {
// The type mask is included so that a type passed by the caller, such as Qt::Tool, cannot mix with
// Qt::Window.
constexpr Qt::WindowFlags droppedHints = Qt::WindowType_Mask | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                                         Qt::WindowContextHelpButtonHint | Qt::WindowShadeButtonHint |
                                         Qt::CustomizeWindowHint | Qt::WindowDoesNotAcceptFocus |
                                         Qt::X11BypassWindowManagerHint;
}

BorderlessWindow::BorderlessWindow(const QRect& contentRect, Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, (flags & ~droppedHints) | Qt::Window | Qt::FramelessWindowHint)
{
    // Set before create(), so the platform window is made with this geometry.
    setGeometry(contentRect);
    create();
}
