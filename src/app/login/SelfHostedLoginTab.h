#pragma once

// The tabs of the self-hosted login form.
enum class SelfHostedLoginTab {
    Presenter = 0,
    Guest = 1,
};
