/*
 * Runs the stored action on a press of any mouse button, then lets QLabel handle the event.
 */
#include "ClickableImageView.h"

namespace VorleskTavrin {

ClickableImageView::ClickableImageView(QWidget* parent) : QLabel(parent) {}

void ClickableImageView::mousePressEvent(QMouseEvent* event)
{
    if (m_clickAction)
        m_clickAction();
    QLabel::mousePressEvent(event);
}

} // namespace VorleskTavrin
