/*
 * Builds a flat button with the link style shared from LinkButton.
 */
#include "HyperlinkButton.h"

#include "LinkButton.h"

HyperlinkButton::HyperlinkButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    LinkButton::applyHyperlinkStyle(*this);
    adjustSize();
    setFlat(true);
}
