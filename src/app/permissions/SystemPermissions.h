#pragma once

#include <functional>

// Whether the recorder may use the microphone and the camera. Linux asks no
// per-application consent for capture devices (access follows the device
// files and the sound server), so every query answers as a system without
// such a permission does, and a request goes on at once.
class SystemPermissions
{
public:
    static bool isMicrophoneAuthorized() { return true; }
    static bool isWebcamAuthorized() { return true; }
    static bool isMicrophoneForbidden() { return false; }
    static bool isWebcamForbidden() { return false; }

    // Calls the completion, when given, with true at once on this thread.
    static void requestMicrophonePermission(const std::function<void(bool)>& completion = {});
    static void requestWebcamPermission(const std::function<void(bool)>& completion = {});
};
