#pragma once

#include "ViewController.h"

#include <QList>

class QScreen;
class ScreenSelectorCollectionViewItem;
class ScreenSelectorViewControllerDelegate;

// A small window of live thumbnails, one per display from left to right, in which the
// presenter picks the display to record. Escape closes it without a choice.
class ScreenSelectorViewController : public ViewController
{
    Q_OBJECT

public:
    explicit ScreenSelectorViewController(QWidget* parent = nullptr);

    void setDelegate(ScreenSelectorViewControllerDelegate* delegate) { m_delegate = delegate; }
    void cancelOperation() override;
    // The displays sorted by the left edge of their frames, ties in the platform's order.
    static QList<QScreen*> sortedScreens(QList<QScreen*> screens);
    const QList<ScreenSelectorCollectionViewItem*>& items() const { return m_items; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectionChanged(QScreen* screen);

    QList<ScreenSelectorCollectionViewItem*> m_items;
    ScreenSelectorViewControllerDelegate* m_delegate = nullptr;
};
