/*
 * Checks the display selector's order and size, its thumbnail arithmetic and its reports to the
 * delegate, on a platform with three displays. The geometry test needs neither application nor
 * window. A closed selector is deleted through a deferred event, so the last test delivers those
 * events itself and then expects its guarded pointer to be null.
 */
#include "PreRecorderApplication.h"
#include "ScreenSelectorCollectionViewItem.h"
#include "ScreenSelectorViewController.h"
#include "ScreenSelectorViewControllerDelegate.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

struct Choices : ScreenSelectorViewControllerDelegate {
    // Keeps every report, so a choice announced twice would show as two entries.
    QList<QScreen*> chosen;
    void screenSelector(ScreenSelectorViewController&, QScreen* screen) override { chosen << screen; }
};

QStringList names(const QList<QScreen*>& screens)
{
    QStringList result;
    for (QScreen* screen : screens)
        result << screen->name();
    return result;
}

} // namespace

TEST(ScreenSelector, ListsTheDisplaysFromLeftToRightAndSizesItsWindowByThem)
{
    preRecorderApplication();
    EXPECT_EQ(names(ScreenSelectorViewController::sortedScreens(QGuiApplication::screens())),
              (QStringList{"WIDE", "MIDDLE", "PORTRAIT"}));
    QPointer selector = new ScreenSelectorViewController;
    EXPECT_EQ(selector->size(), QSize(220 * 3 + 20, 150 + 40));
    ASSERT_EQ(selector->items().size(), 3);
    EXPECT_EQ(selector->items().front()->representedObject()->name(), "WIDE");
    // This window was never closed, so nothing else deletes it.
    delete selector;
}

TEST(ScreenSelector, ThumbnailKeepsTheDisplaysShapeInsideTheItem)
{
    // The third case is the boundary: 1440 / 900 and 200 / 125 are both 1.6, so the height decides
    // and the full 200 is still used.
    struct Case {
        QSizeF display;
        QSizeF item;
        QRectF thumbnail;
    } cases[] = {
        {{1920, 1080}, {220, 150}, {10, 18.75, 200, 112.5}},
        {{1080, 1920}, {220, 150}, {67.8125, 0, 84.375, 150}},
        {{1440, 900}, {220, 125}, {10, 0, 200, 125}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenSelectorCollectionViewItem::frame(c.display, c.item), c.thumbnail) << c.display.width();
}

TEST(ScreenSelector, AChoiceIsReportedOnceAndClosesTheWindowEscapeReportsNothing)
{
    preRecorderApplication();
    Choices choices;
    QPointer selector = new ScreenSelectorViewController;
    selector->setDelegate(&choices);
    selector->show();
    clickLeft(selector->items().at(2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(choices.chosen.size(), 1);
    EXPECT_EQ(choices.chosen.front()->name(), "PORTRAIT");
    EXPECT_TRUE(selector.isNull());

    selector = new ScreenSelectorViewController;
    selector->setDelegate(&choices);
    selector->show();
    pressEscape(selector);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());
    // The same recorder served both windows, so the count of 1 is the earlier click and Escape
    // added nothing.
    EXPECT_EQ(choices.chosen.size(), 1);
}
