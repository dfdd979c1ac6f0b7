/*
 * Grants both requests synchronously; the check matters because calling an empty std::function
 * throws.
 */
#include "SystemPermissions.h"

void SystemPermissions::requestMicrophonePermission(const std::function<void(bool)>& completion)
{
    if (completion)
        completion(true);
}

void SystemPermissions::requestWebcamPermission(const std::function<void(bool)>& completion)
{
    if (completion)
        completion(true);
}
