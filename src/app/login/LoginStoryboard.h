#pragma once

// The segues of the login sheet: "loginSegue" opens it, and it embeds either
// the browser login or the self-hosted form with its tabs.
class LoginStoryboard
{
public:
    static void registerSegues();
};
