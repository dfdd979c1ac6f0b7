/*
 * Runs a short message through fade-in, hold and fade-out, each step starting the next when it
 * finishes. viewWillAppear() makes the window transparent and places it, viewDidAppear() starts
 * the first fade, and hideWindow() ends with close(), which also deletes the window. hideWindow()
 * may be called early, and m_hiding then keeps the fade-in from starting.
 */
#include "DisplaySelectedViewController.h"

#include "WindowCentering.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

DisplaySelectedViewController::DisplaySelectedViewController(QWidget* parent)
    : ViewController(parent)
{
    setObjectName(QStringLiteral("displaySelected"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* message = new QLabel(tr("Recording will take place on this display"), this);
    QFont font = message->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    message->setFont(font);
    layout->addWidget(message, 0, Qt::AlignCenter);
}

void DisplaySelectedViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    setWindowOpacity(0);
    if (m_screenToDisplayOn) {
        // The size must be settled first, because centring depends on it.
        adjustSize();
        centerInScreen(*this, *m_screenToDisplayOn);
    }
}

// A window told to go before it was on screen stays on its way out.
void DisplaySelectedViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    if (m_hiding)
        return;
    fadeTo(1.0, [self = QPointer(this)] {
        // The window can be closed and deleted during the hold, so the timer checks the pointer.
        QTimer::singleShot(holdMilliseconds, [self] {
            if (self)
                self->hideWindow();
        });
    });
}

void DisplaySelectedViewController::hideWindow()
{
    m_hiding = true;
    fadeTo(0.0, [this] { close(); });
}

void DisplaySelectedViewController::fadeTo(double opacity, std::function<void()> then)
{
    // Deleting a running animation does not emit finished, so the interrupted fade's callback is
    // dropped. With no start value set, the new fade begins at the current opacity.
    delete m_fade;
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(fadeMilliseconds);
    m_fade->setEndValue(opacity);
    connect(m_fade, &QPropertyAnimation::finished, this, std::move(then));
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}
