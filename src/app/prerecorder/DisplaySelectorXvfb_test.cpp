#include "BorderlessWindow.h"
#include "DisplayIndicator.h"
#include "PreRecorderDesktop.h"
#include "PreviewView.h"
#include "ScreenSelectorCollectionViewItem.h"
#include "ScreenSelectorViewController.h"
#include "ScreenSelectorViewControllerDelegate.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

struct Choice : ScreenSelectorViewControllerDelegate {
    QScreen* chosen = nullptr;
    void screenSelector(ScreenSelectorViewController&, QScreen* screen) override { chosen = screen; }
};

// Moves the pointer to a point of the desktop (and clicks there).
void pointAt(const QPoint& point, bool click = false)
{
    std::vector<std::string> command{"xdotool", "mousemove", "--sync", std::to_string(point.x()),
                                     std::to_string(point.y())};
    if (click) {
        command.push_back("click");
        command.push_back("1");
    }
    ASSERT_EQ(PreRecorderDesktop::shared()->server().runClient(command), 0);
}

QImage desktopImage()
{
    return QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 3200, 1080).toImage();
}

bool isRed(const QColor& colour)
{
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

} // namespace

TEST(DisplaySelectorXvfbTest, HoveringAThumbnailRingsItsDisplayAndAChoiceStopsEveryCapture)
{
    REQUIRE_DESKTOP();
    Choice choice;
    QPointer selector = new ScreenSelectorViewController;
    selector->setDelegate(&choice);
    selector->show();
    ASSERT_TRUE(processEventsUntil([&] { return selector->isVisible(); }));
    ASSERT_EQ(selector->items().size(), 2);
    ScreenSelectorCollectionViewItem* right = selector->items().at(1);
    EXPECT_EQ(right->representedObject()->name(), "RIGHT");
    for (ScreenSelectorCollectionViewItem* item : selector->items())
        ASSERT_TRUE(processEventsUntil([&] { return item->thumbnail()->session().sourcesOpened() == 1; }));
    processEventsUntil([] { return false; }, 800);

    PreviewView* thumbnail = right->thumbnail();
    pointAt(thumbnail->mapToGlobal(thumbnail->rect().center()));
    ASSERT_TRUE(processEventsUntil([&] { return right->displayIndicator()->indicatorWindow()->isVisible(); }));
    processEventsUntil([] { return false; }, 500);
    const QImage desktop = desktopImage();
    desktop.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/display-selector-hover.png"));
    PreRecorderDesktop::saveScreenshot(selector, QStringLiteral("display-selector"));
    // The ring lies along RIGHT's edges, inside it; the middle of RIGHT shows what is beneath.
    EXPECT_TRUE(isRed(desktop.pixelColor(1920 + 4, 360)));
    EXPECT_TRUE(isRed(desktop.pixelColor(3200 - 5, 360)));
    EXPECT_FALSE(isRed(desktop.pixelColor(1920 + 40, 360)));
    EXPECT_FALSE(isRed(desktop.pixelColor(1915, 360))) << "the ring spilled onto LEFT";
    EXPECT_TRUE(right->displayIndicator()->indicatorWindow()->windowFlags().testFlag(Qt::WindowTransparentForInput));

    pointAt(thumbnail->mapToGlobal(thumbnail->rect().center()), true);
    ASSERT_TRUE(processEventsUntil([&] { return selector.isNull(); }));
    ASSERT_NE(choice.chosen, nullptr);
    EXPECT_EQ(ScreenDisplay::displayID(*choice.chosen), PreRecorderDesktop::right());
}
