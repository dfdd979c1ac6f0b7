/*
 * Lays out one thumbnail item per display in a row and hands the picked display to the delegate. A
 * choice and Escape both end in close(), after which the window deletes itself, so a pointer kept
 * to it must be a guarded one.
 */
#include "ScreenSelectorViewController.h"

#include "ScreenSelectorCollectionViewItem.h"
#include "ScreenSelectorViewControllerDelegate.h"
#include "WindowCentering.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

ScreenSelectorViewController::ScreenSelectorViewController(QWidget* parent)
    : ViewController(parent)
{
    setObjectName(QStringLiteral("screenSelector"));
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("Choose a Display"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 20, 10, 20);
    layout->setSpacing(0);
    for (QScreen* screen : sortedScreens(QGuiApplication::screens())) {
        auto* item = new ScreenSelectorCollectionViewItem(screen, this);
        connect(item, &ScreenSelectorCollectionViewItem::selected, this, [this, screen] { selectionChanged(screen); });
        layout->addWidget(item);
        m_items << item;
    }
    const QSize item = ScreenSelectorCollectionViewItem::itemSize;
    // The extra 20 and 40 are the layout's margins, so three displays give 680 by 190. The size is
    // fixed before the window is centred by it.
    setFixedSize(item.width() * int(m_items.size()) + 20, item.height() + 40);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        centerInScreen(*this, *primary);
}

void ScreenSelectorViewController::cancelOperation()
{
    close();
}

QList<QScreen*> ScreenSelectorViewController::sortedScreens(QList<QScreen*> screens)
{
    std::stable_sort(screens.begin(), screens.end(),
                     [](QScreen* a, QScreen* b) { return a->geometry().x() < b->geometry().x(); });
    return screens;
}

void ScreenSelectorViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    ViewController::keyPressEvent(event);
}

// The delegate hears of the choice before the window closes, once per window.
void ScreenSelectorViewController::selectionChanged(QScreen* screen)
{
    // Closing hides the window at once but deletes it later, so a second signal from the same
    // click still arrives and is dropped here. A choice made before the window is shown is dropped
    // as well.
    if (!isVisible())
        return;
    if (m_delegate != nullptr)
        m_delegate->screenSelector(*this, screen);
    close();
}
