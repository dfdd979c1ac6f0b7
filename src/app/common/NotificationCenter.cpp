/*
 * Hands each posted notification to the connected observers through one centre, created on first
 * use.
 */
#include "NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    emit notification(name, object);
}
