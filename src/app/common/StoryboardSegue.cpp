/*
 * Shows a destination controller in the way its identifier was registered for, with the sheet as
 * the fallback.
 */
#include "StoryboardSegue.h"

#include "Sheet.h"
#include "Storyboard.h"
#include "ViewController.h"
#include "WindowCentering.h"

#include <QLayout>
#include <QVBoxLayout>

StoryboardSegue::StoryboardSegue(QString identifier, ViewController* source, ViewController* destination)
    : m_identifier(std::move(identifier)), m_source(source), m_destination(destination)
{
}

void StoryboardSegue::perform()
{
    // The pointers are guarded, so a controller deleted before this call reads as null.
    if (!m_destination)
        return;
    const Kind kind = Storyboard::segueKind(m_identifier);
    if (kind == Kind::Window) {
        m_destination->setWindowFlag(Qt::Window, true);
        m_destination->setAttribute(Qt::WA_DeleteOnClose);
        // Its own window, as it may outlive the one it came from, yet opened over that one.
        if (m_source)
            centerOnPoint(*m_destination, m_source->window()->frameGeometry().center());
        m_destination->show();
        return;
    }
    // An embed without a source has nowhere to go and falls through to the sheet below.
    if (kind == Kind::Embed && m_source) {
        if (!m_source->layout())
            new QVBoxLayout(m_source);
        m_source->layout()->addWidget(m_destination);
        return;
    }
    // Without a source the sheet gets no parent and becomes application-modal.
    Sheet::beginSheet(m_source ? m_source->window() : nullptr, m_destination);
}
