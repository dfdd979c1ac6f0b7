#pragma once

#include <QPointer>
#include <QString>

#include "ViewController.h"

// One transition from a controller to a new one: shown as a sheet over the
// source's window, embedded into the source's content, or as a window of its
// own that goes when it closes.
class StoryboardSegue
{
public:
    enum class Kind { Sheet, Embed, Window };

    StoryboardSegue(QString identifier, ViewController* source, ViewController* destination);

    const QString& identifier() const { return m_identifier; }
    ViewController* sourceController() const { return m_source; }
    ViewController* destinationController() const { return m_destination; }

    void perform();

private:
    QString m_identifier;
    QPointer<ViewController> m_source;
    QPointer<ViewController> m_destination;
};
