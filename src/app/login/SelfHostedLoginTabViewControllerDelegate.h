#pragma once

class ViewController;

// Told which tab's controller is selected, the first selection included.
class SelfHostedLoginTabViewControllerDelegate
{
public:
    virtual ~SelfHostedLoginTabViewControllerDelegate() = default;
    virtual void loginTabViewDidChangeTabs(ViewController* tabViewController) = 0;
};
