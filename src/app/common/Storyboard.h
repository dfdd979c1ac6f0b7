#pragma once

#include "StoryboardSegue.h"

#include <QString>

#include <functional>

class ViewController;

// The registry of segues: each identifier names how its destination
// controller is made and how it is shown. Components register theirs once.
class Storyboard
{
public:
    using Factory = std::function<ViewController*()>;

    static void registerSegue(const QString& identifier, StoryboardSegue::Kind kind, Factory factory);
    static bool hasSegue(const QString& identifier);
    static StoryboardSegue::Kind segueKind(const QString& identifier);
    static ViewController* instantiateSegueDestination(const QString& identifier);
};
