/*
 * Draws one countdown window and moves it through its digits by chained animations. Showing the
 * window fades it in and then asks the delegate to start the clock; each updateState call fades
 * the current digit out and reveals the next; the third call fades out the 1, then the window,
 * closes it and tells the delegate. The delegate is looked up when a fade ends, not when it
 * begins, so one that was cleared meanwhile is not called.
 */
#include "CountdownViewController.h"

#include "CountdownViewControllerDelegate.h"
#include "HotKeyController.h"
#include "KeyboardShortcut.h"
#include "UserDefaults.h"
#include "WindowCentering.h"

#include <QGridLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QScreen>

namespace {

// Well under the controller's one-second tick, so the fade of a digit is over before the next step
// begins.
constexpr int fadeMilliseconds = 250;

} // namespace

CountdownViewController::CountdownViewController(QWidget* parent)
    : ViewController(parent)
    , m_threeLabel(digitLabel(QStringLiteral("3"), QStringLiteral("threeLabel")))
    , m_twoLabel(digitLabel(QStringLiteral("2"), QStringLiteral("twoLabel")))
    , m_oneLabel(digitLabel(QStringLiteral("1"), QStringLiteral("oneLabel")))
    , m_hotkeyLabel(new QLabel(tr("The recording starts after the countdown."), this))
{
    setObjectName(QStringLiteral("countdown"));
    // Above the presenter's other windows, and no frame around the digits.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // The countdown appears without taking the activation from the window the presenter is using.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The controller owns the view through a unique_ptr, and fadeOutAndClose still uses it after
    // close(), so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#countdown { background: rgb(50, 54, 61); border-radius: 16px; }"
                                 "#hotkeyLabel { color: white; }"));
    m_hotkeyLabel->setObjectName(QStringLiteral("hotkeyLabel"));
    m_hotkeyLabel->setAlignment(Qt::AlignCenter);
    QFont hintFont = m_hotkeyLabel->font();
    hintFont.setPointSize(13);
    m_hotkeyLabel->setFont(hintFont);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(32, 16, 32, 20);
    // The three digits share one place; only their opacity tells them apart.
    for (QLabel* digit : {m_threeLabel, m_twoLabel, m_oneLabel})
        layout->addWidget(digit, 0, 0);
    layout->addWidget(m_hotkeyLabel, 1, 0);
    // These calls also store the alpha property from which the first fadeLabel of each digit
    // starts.
    setLabelAlpha(m_threeLabel, 1.0);
    setLabelAlpha(m_twoLabel, 0.0);
    setLabelAlpha(m_oneLabel, 0.0);
    setFixedSize(420, 240);
}

QLabel* CountdownViewController::digitLabel(const QString& digit, const QString& name)
{
    auto* label = new QLabel(digit, this);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(96);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The digit's colour carries its opacity: an opacity effect on a child
// widget draws nothing on some X servers.
void CountdownViewController::setLabelAlpha(QLabel* label, double alpha)
{
    // Kept as a property because fadeLabel reads its start value from here; the style sheet only
    // shows it. An alpha of 0.5 becomes 128 of 255.
    label->setProperty("alpha", alpha);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1);").arg(qRound(alpha * 255)));
}

QString CountdownViewController::hotkeyText() const
{
    return m_hotkeyLabel->text();
}

void CountdownViewController::viewWillAppear()
{
    // Transparent before it appears: fadeWindow sets no start value, so the fade-in begins from
    // this opacity.
    setWindowOpacity(0.0);
    if (m_screenToDisplayOn) {
        centerInScreen(*this, *m_screenToDisplayOn);
        // Qt counts y downward: raising the window is a smaller y.
        move(x(), y() - raisedAboveCentre);
    }
    setupHotkeyLabel();
}

void CountdownViewController::viewDidAppear()
{
    fadeWindow(1.0, [this] {
        if (m_delegate)
            m_delegate->startTimer(this);
    });
}

void CountdownViewController::setupHotkeyLabel()
{
    // Empty when no usable shortcut is stored; the label then keeps the constructor's text.
    const std::optional<KeyboardShortcut> shortcut
        = KeyboardShortcut::fromStoredForm(UserDefaults::object(HotKeyController::stopKey));
    if (shortcut)
        m_hotkeyLabel->setText(tr("Press %1 to stop recording.", "Press").arg(shortcut->displayText()));
}

// The state moves on as the old digit starts to fade, so for 250 ms it is ahead of what is drawn.
// From ThreeShowing, three calls give TwoShowing, OneShowing and then the closing fade, which
// leaves the state at OneShowing.
void CountdownViewController::updateState()
{
    switch (m_state) {
    case CountDownState::ThreeShowing:
        m_state = CountDownState::TwoShowing;
        fadeLabel(m_threeLabel, 0.0, [this] { setLabelAlpha(m_twoLabel, 1.0); });
        break;
    case CountDownState::TwoShowing:
        m_state = CountDownState::OneShowing;
        fadeLabel(m_twoLabel, 0.0, [this] { setLabelAlpha(m_oneLabel, 1.0); });
        break;
    case CountDownState::OneShowing:
        fadeLabel(m_oneLabel, 0.0, [this] { fadeOutAndClose(); });
        break;
    }
}

// Closes before it reports, so the delegate finds this window already hidden when its completion
// runs.
void CountdownViewController::fadeOutAndClose()
{
    fadeWindow(0.0, [this] {
        close();
        if (m_delegate)
            m_delegate->timerComplete(this);
    });
}

// Animates a plain number and hands each value to setLabelAlpha, since the opacity is part of a
// style sheet and no Qt property holds it. The finished callback has this view as its context and
// is dropped if the view is destroyed first. The animation deletes itself when it stops.
void CountdownViewController::fadeLabel(QLabel* label, double to, std::function<void()> finished)
{
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(fadeMilliseconds);
    animation->setStartValue(label->property("alpha").toDouble());
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, label,
            [label](const QVariant& alpha) { setLabelAlpha(label, alpha.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Without a start value the animation begins at the window's current opacity, so the same code
// fades in and out.
void CountdownViewController::fadeWindow(double to, std::function<void()> finished)
{
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(fadeMilliseconds);
    animation->setEndValue(to);
    connect(animation, &QPropertyAnimation::finished, this, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
