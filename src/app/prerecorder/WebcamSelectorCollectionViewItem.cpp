/*
 * Fills a fixed-size tile, in the constructor, with either a camera's live preview and name or a
 * centred message. The preview and its name let the mouse through, so hover and clicks reach the
 * tile itself. Entering the tile puts an outline over its place on the screen; leaving or pressing
 * takes it away. A left press also emits selected(), and what the choice means is left to whoever
 * is connected.
 */
#include "WebcamSelectorCollectionViewItem.h"

#include "DisplayIndicator.h"
#include "OutlineOverlayView.h"
#include "PreviewSession.h"
#include "PreviewView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

WebcamSelectorCollectionViewItem::WebcamSelectorCollectionViewItem(std::optional<QVXCapture::CameraDevice> device,
                                                                   const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_device(std::move(device))
{
    setObjectName(QStringLiteral("webcamItem"));
    setFixedSize(itemSize);
    if (m_device)
        displayDevice(*m_device);
    else
        displayMessage(message);
}

// Defined here, where DisplayIndicator is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
WebcamSelectorCollectionViewItem::~WebcamSelectorCollectionViewItem() = default;

void WebcamSelectorCollectionViewItem::displayDevice(const QVXCapture::CameraDevice& device)
{
    m_preview = new PreviewView(QVXCapture::PreviewSession::thumbnailFrameRate, this);
    m_preview->setObjectName(QStringLiteral("cameraPreview"));
    m_preview->setGeometry(rect());
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Unknown dimensions leave the preview's own ratio and avoid a division by zero. The cast
    // matters: 1280 by 720 gives 1.78, where whole numbers would give 1.
    if (device.width > 0 && device.height > 0)
        m_preview->setContentAspectRatio(double(device.width) / device.height);
    m_preview->showCamera(QString::fromStdString(device.uniqueID));
    setToolTip(QString::fromStdString(device.localizedName));
    showName(QString::fromStdString(device.localizedName));
}

// Two cameras of one kind look alike live; the device's name on the tile tells them apart.
void WebcamSelectorCollectionViewItem::showName(const QString& name)
{
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("cameraName"));
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 140); padding: 2px;"));
    // Six pixels beyond the text height: a 15 pixel font gives a strip of 21, which starts at 129
    // in a tile 150 high.
    const int height = m_nameLabel->fontMetrics().height() + 6;
    m_nameLabel->setGeometry(0, this->height() - height, width(), height);
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, width() - 8));
}

void WebcamSelectorCollectionViewItem::displayMessage(const QString& text)
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    layout->addWidget(label, 0, Qt::AlignCenter);
}

void WebcamSelectorCollectionViewItem::enterEvent(QEnterEvent* event)
{
    if (window() != nullptr) {
        // Worked out at each entry, in screen coordinates, so the outline is right after the
        // window has moved.
        const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
        m_displayIndicator = std::make_unique<DisplayIndicator>(onScreen);
        m_displayIndicator->setContentView(new OutlineOverlayView(QRect(QPoint(0, 0), onScreen.size())));
        m_displayIndicator->orderOut();
        m_displayIndicator->orderFront();
    }
    QWidget::enterEvent(event);
}

void WebcamSelectorCollectionViewItem::leaveEvent(QEvent* event)
{
    if (m_displayIndicator)
        m_displayIndicator->orderOut();
    QWidget::leaveEvent(event);
}

void WebcamSelectorCollectionViewItem::mousePressEvent(QMouseEvent* event)
{
    if (m_displayIndicator)
        m_displayIndicator->orderOut();
    if (event->button() == Qt::LeftButton)
        emit selected();
    QWidget::mousePressEvent(event);
}
