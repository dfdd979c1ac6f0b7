/*
 * Shows one display as a live thumbnail and reports a left click on the thumbnail or the margin
 * around it as a selection. The constructor sets up the outline for the real display and starts
 * the preview, so an item captures from its creation. Pointer events on the thumbnail then raise
 * and lower the outline, and a press takes it down before the selection is announced.
 */
#include "ScreenSelectorCollectionViewItem.h"

#include "DisplayIndicator.h"
#include "DisplayList.h"
#include "OutlineOverlayView.h"
#include "PreviewSession.h"
#include "PreviewView.h"
#include "ScreenDisplay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>

ScreenSelectorCollectionViewItem::ScreenSelectorCollectionViewItem(QScreen* screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("screenItem"));
    setFixedSize(itemSize);
    m_thumbnail = new PreviewView(QVXCapture::PreviewSession::thumbnailFrameRate, this);
    m_thumbnail->setObjectName(QStringLiteral("thumbnail"));
    m_thumbnail->setAutoFillBackground(true);
    m_thumbnail->installEventFilter(this);
    connect(m_thumbnail, &PreviewView::clicked, this, [this] {
        if (m_displayIndicator)
            m_displayIndicator->orderOut();
        emit selected();
    });
    viewWillAppear();
}

// Defined here because the unique_ptr needs the complete DisplayIndicator, which the header only
// declares.
ScreenSelectorCollectionViewItem::~ScreenSelectorCollectionViewItem() = default;

void ScreenSelectorCollectionViewItem::viewWillAppear()
{
    if (!m_screen)
        return;
    m_displayIndicator = std::make_unique<DisplayIndicator>(m_screen->geometry());
    m_displayIndicator->setContentView(new OutlineOverlayView(QRect(QPoint(0, 0), m_screen->geometry().size())));
    displayScreenPreview(m_screen);
}

void ScreenSelectorCollectionViewItem::displayScreenPreview(QScreen* screen)
{
    // The thumbnail gets its size first, since showScreen derives the size of the scaled frames
    // from it. Without a recording frame it keeps its place but captures nothing.
    m_thumbnail->setGeometry(frame(screen->geometry().size()).toRect());
    const std::optional<QRect> pixels = DisplayList::frameForRecording(ScreenDisplay::displayID(*screen));
    if (!pixels)
        return;
    m_thumbnail->showScreen(*pixels);
}

QRectF ScreenSelectorCollectionViewItem::frame(const QSizeF& forDimensions) const
{
    return frame(forDimensions, size());
}

// Ten units stay free at the left and right. A 1920x1080 display in 220x150 is limited by the
// width: 200 wide, 112.5 high, 18.75 from the top. The display's height must not be zero.
QRectF ScreenSelectorCollectionViewItem::frame(const QSizeF& forDimensions, const QSizeF& itemBounds)
{
    const double w = forDimensions.width();
    const double h = forDimensions.height();
    const double available = itemBounds.width() - 20;
    const double height = itemBounds.height();
    if (w / h > available / height) {
        const double scale = available / w;
        return {10, (height - h * scale) * 0.5, available, h * scale};
    }
    const double scale = height / h;
    return {(available - w * scale) * 0.5 + 10, 0, w * scale, height};
}

bool ScreenSelectorCollectionViewItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_thumbnail && m_displayIndicator) {
        if (event->type() == QEvent::Enter) {
            m_displayIndicator->orderOut();
            m_displayIndicator->orderFront();
        } else if (event->type() == QEvent::Leave) {
            m_displayIndicator->orderOut();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenSelectorCollectionViewItem::mousePressEvent(QMouseEvent* event)
{
    if (m_displayIndicator)
        m_displayIndicator->orderOut();
    // The thumbnail passes its press on to the base handler, which ignores it, so Qt delivers it
    // here too and one click can emit selected twice. The receiver has to tolerate that.
    if (event->button() == Qt::LeftButton)
        emit selected();
    QWidget::mousePressEvent(event);
}
