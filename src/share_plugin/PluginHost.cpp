/*
 * Keeps one process-wide pointer to the host's classes, which it does not own. The pointer is
 * atomic, so threads may set and read it without a lock.
 */
#include "PluginHost.h"

#include "QVXSharingHostClasses.h"

#include <atomic>

namespace VorleskTavrin {
namespace {
std::atomic<QVXSharingHostClasses*> currentHostClasses{nullptr};
}

void PluginHost::setHostClasses(QVXSharingHostClasses* hostClasses)
{
    currentHostClasses = hostClasses;
}

QVXSharingHostClasses* PluginHost::hostClasses()
{
    return currentHostClasses;
}

QVXSharingPasswordManager* PluginHost::passwordManager()
{
    // Read once into a local, so the null test and the call use the same pointer even if it is
    // replaced in between.
    QVXSharingHostClasses* classes = currentHostClasses;
    return classes ? &classes->passwordManager() : nullptr;
}

} // namespace VorleskTavrin
