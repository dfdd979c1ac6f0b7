/*
 * Gives the plug-in one shared object that relays named notifications as a Qt signal.
 */
#include "PluginNotifier.h"

namespace VorleskTavrin {

PluginNotifier& PluginNotifier::defaultCenter()
{
    static PluginNotifier center;
    return center;
}

void PluginNotifier::post(const QString& name, QObject* object)
{
    emit posted(name, object);
}

} // namespace VorleskTavrin
