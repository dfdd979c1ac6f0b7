/*
 * Runs segues and appearance callbacks for a widget: performSegue() checks, creates, prepares and
 * then shows a destination, and showEvent() turns the first showing into viewWillAppear() and
 * viewDidAppear().
 */
#include "ViewController.h"

#include "Sheet.h"
#include "Storyboard.h"
#include "StoryboardSegue.h"

#include <QShowEvent>
#include <QTimer>

ViewController::ViewController(QWidget* parent) : QWidget(parent)
{
}

bool ViewController::shouldPerformSegue(const QString&, QObject*)
{
    return true;
}

void ViewController::prepare(StoryboardSegue&, QObject*)
{
}

ViewController* ViewController::performSegue(const QString& identifier, QObject* sender)
{
    // The order matters: an unknown identifier never reaches shouldPerformSegue(), and a refused
    // segue creates no destination.
    if (!Storyboard::hasSegue(identifier) || !shouldPerformSegue(identifier, sender))
        return nullptr;
    StoryboardSegue segue(identifier, this, Storyboard::instantiateSegueDestination(identifier));
    prepare(segue, sender);
    segue.perform();
    return segue.destinationController();
}

void ViewController::dismiss()
{
    if (auto* sheet = qobject_cast<Sheet*>(window()))
        sheet->end();
}

void ViewController::cancelOperation()
{
    dismiss();
}

void ViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window,
    // and do not count as appearing.
    if (m_appeared || event->spontaneous())
        return;
    m_appeared = true;
    viewWillAppear();
    // Appeared: once the window system has it on screen, after this event.
    QTimer::singleShot(0, this, &ViewController::viewDidAppear);
}
