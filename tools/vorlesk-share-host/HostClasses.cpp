/*
 * Makes a new HostShareOptions per call, owned by the caller.
 */
#include "HostClasses.h"

#include "HostShareOptions.h"

std::unique_ptr<QVXSharingShareOptions> HostClasses::newShareOptions()
{
    return std::make_unique<HostShareOptions>();
}
