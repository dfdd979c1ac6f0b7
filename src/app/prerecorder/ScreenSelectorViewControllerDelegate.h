#pragma once

class QScreen;
class ScreenSelectorViewController;

// Told the display the presenter chose in the display selector.
class ScreenSelectorViewControllerDelegate {
public:
    virtual ~ScreenSelectorViewControllerDelegate() = default;
    virtual void screenSelector(ScreenSelectorViewController& selector, QScreen* didSelectScreen) = 0;
};
