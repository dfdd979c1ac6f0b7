// The plug-in's small widgets, offscreen.
#include "ClickableImageView.h"
#include "GrayedDefaultTextField.h"
#include "TavrinHyperlinkButton.h"

#include "TestApplication.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
// Sends only the press, with no release. The event is handled before sendEvent returns, so callers
// can check the result straight away.
void press(QWidget& widget)
{
    // Lies inside the 20 by 20 view used below.
    const QPointF at(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}
} // namespace

TEST(ClickableImageView, RunsItsActionOnAClickAndIgnoresClicksWithoutOne)
{
    TestApplication::ensure();
    ClickableImageView view;
    view.resize(20, 20);
    // No action is set yet, so this press must pass without calling an empty function.
    press(view);
    int clicks = 0;
    view.setClickAction([&] { ++clicks; });
    press(view);
    // One, not two: the earlier press is not saved up for the action set after it.
    EXPECT_EQ(clicks, 1);
}

TEST(TavrinHyperlinkButton, ShowsItsTitleAsALinkEvenWhenEmpty)
{
    TestApplication::ensure();
    // The null title checks that the link style does not depend on there being a text.
    for (const QString& title : {QString(), QStringLiteral("Forgot password?")}) {
        TavrinHyperlinkButton button;
        button.setTitle(title);
        EXPECT_EQ(button.text(), title);
        EXPECT_TRUE(button.isFlat());
        EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("underline")));
        // The button must have grown to its title without any layout to size it.
        EXPECT_GE(button.width(), button.fontMetrics().horizontalAdvance(title)) << qPrintable(title);
    }
}

TEST(TavrinHyperlinkButton, AnOwnersActionReplacesOpeningTheAddress)
{
    TestApplication::ensure();
    TavrinHyperlinkButton button;
    int actions = 0;
    QObject owner;
    button.setAction(&owner, [&] { ++actions; });
    button.click();
    EXPECT_EQ(actions, 1);
}

TEST(GrayedDefaultTextField, IsEmptyUntilEnteredThenHoldsWhatIsTyped)
{
    TestApplication::ensure();
    GrayedDefaultTextField field;
    field.reset();
    EXPECT_EQ(field.text(), QStringLiteral("Leave blank if unknown"));
    EXPECT_EQ(field.stringValue(), QStringLiteral(""));
    // Needed beside the comparison above, because Qt treats a null and an empty string as equal.
    EXPECT_FALSE(field.stringValue().isNull());
    // Sent by hand, as an offscreen field that was never shown gets no focus of its own.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &focus);
    EXPECT_TRUE(field.isEntered());
    // Entering must clear the hint, or the text inserted next would be joined to it.
    EXPECT_TRUE(field.text().isEmpty());
    field.insert(QStringLiteral("Room 4"));
    EXPECT_EQ(field.stringValue(), QStringLiteral("Room 4"));
}
