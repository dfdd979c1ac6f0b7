/*
 * Keeps a process-wide table from segue identifier to presentation kind and factory, from which
 * segues look up how to show a controller they are given.
 */
#include "Storyboard.h"

#include <QHash>

namespace {
struct Entry {
    StoryboardSegue::Kind kind;
    Storyboard::Factory factory;
};

// Segues are registered and performed on the main thread only.
QHash<QString, Entry>& registry()
{
    static QHash<QString, Entry> entries;
    return entries;
}
} // namespace

void Storyboard::registerSegue(const QString& identifier, StoryboardSegue::Kind kind, Factory factory)
{
    // Registering an identifier again replaces its earlier entry.
    registry().insert(identifier, Entry{kind, std::move(factory)});
}

bool Storyboard::hasSegue(const QString& identifier)
{
    return registry().contains(identifier);
}

StoryboardSegue::Kind Storyboard::segueKind(const QString& identifier)
{
    // An unknown identifier yields a value-initialised entry, whose kind is Sheet.
    return registry().value(identifier).kind;
}

ViewController* Storyboard::instantiateSegueDestination(const QString& identifier)
{
    const auto entry = registry().constFind(identifier);
    return entry == registry().constEnd() ? nullptr : entry->factory();
}
