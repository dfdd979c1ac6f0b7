/*
 * Shows a display live, fitted into the space under a title bar, with a camera view over its lower
 * right corner. displayPreviewWithScreen drops the old captures, sets the shape, starts the screen
 * and then adds the camera if the settings name one. A resize of the area or of the preview leads
 * to layoutPreview, which places both views, and a click on either view reaches the delegate.
 */
#include "PreRecorderPreviewViewController.h"

#include "DisplayList.h"
#include "ModelHelper.h"
#include "PreRecorderPreviewViewControllerDelegate.h"
#include "PreviewSession.h"
#include "PreviewView.h"
#include "RecordingSettings.h"
#include "TavrinColors.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Cuts toward zero, so 12.8 becomes 12.
int truncated(double value)
{
    return int(std::trunc(value));
}

} // namespace

PreRecorderPreviewViewController::PreRecorderPreviewViewController(QWidget* parent)
    : ViewController(parent)
{
    setObjectName(QStringLiteral("previewViewController"));
    paintBackground(this, TavrinColors::darkBackground());
    m_titleBarView = new QLabel(tr("Preview"), this);
    m_titleBarView->setObjectName(QStringLiteral("titleBarView"));
    m_titleBarView->setContentsMargins(8, 4, 8, 4);
    paintBackground(m_titleBarView, TavrinColors::secondaryViewTitleBar());
    m_area = new QWidget(this);
    m_area->installEventFilter(this);
    m_previewView = new PreviewView(QVXCapture::PreviewSession::paneFrameRate, m_area);
    m_previewView->setObjectName(QStringLiteral("previewView"));
    paintBackground(m_previewView, TavrinColors::darkBackground());
    m_previewView->installEventFilter(this);
    connect(m_previewView, &PreviewView::clicked, this, [this] { clickRecognizerPressed(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBarView);
    layout->addWidget(m_area, 1);
}

void PreRecorderPreviewViewController::displayPreviewWithScreen(quint32 display)
{
    const std::optional<QRect> frame = DisplayList::frameForRecording(display);
    // An empty frame is turned away too, as its height is the divisor below.
    if (!frame || frame->isEmpty())
        return;
    clearPreview();
    setPreviewViewAspectRatio(double(frame->width()) / frame->height());
    m_previewView->showScreen(*frame);
    if (!ModelHelper::sharedHelper().recordingSettings()->cameraId().isEmpty())
        showCamera();
}

// The camera's view goes with its capture, so a later choice of no camera leaves none behind.
void PreRecorderPreviewViewController::clearPreview()
{
    m_previewView->stop();
    delete m_cameraView;
}

void PreRecorderPreviewViewController::setPreviewViewAspectRatio(double ratio)
{
    // Written as !(ratio > 0) so that NaN is refused along with zero and negative ratios.
    if (ratio == m_aspectRatio || !(ratio > 0))
        return;
    m_aspectRatio = ratio;
    layoutPreview();
}

QRect PreRecorderPreviewViewController::cameraPreviewRectInScreenSize(const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    // Each term is cut on its own. For 640 x 400 the box is 192 x 120 and the margins are 12 and
    // 20, so its corner is at 640 - 192 - 12 = 436 and 400 - 20 - 120 = 260.
    const int width = truncated(0.3 * w);
    const int height = truncated(0.3 * h);
    return {truncated(w) - width - truncated(0.02 * w), truncated(h) - truncated(0.05 * h) - height, width, height};
}

bool PreRecorderPreviewViewController::eventFilter(QObject* watched, QEvent* event)
{
    // layoutPreview resizes the preview and so can come back here; the second pass sets the same
    // geometry, which sends no further resize.
    if (event->type() == QEvent::Resize && (watched == m_area || watched == m_previewView))
        layoutPreview();
    return ViewController::eventFilter(watched, event);
}

// The pane stops capturing when the window gives way to the recording window.
void PreRecorderPreviewViewController::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    m_previewView->stop();
    if (m_cameraView)
        m_cameraView->stop();
}

void PreRecorderPreviewViewController::clickRecognizerPressed()
{
    if (m_delegate != nullptr)
        m_delegate->previewViewPressed();
}

void PreRecorderPreviewViewController::showCamera()
{
    const auto settings = ModelHelper::sharedHelper().recordingSettings();
    m_cameraView = new PreviewView(QVXCapture::PreviewSession::paneFrameRate, m_previewView);
    m_cameraView->setObjectName(QStringLiteral("cameraView"));
    paintBackground(m_cameraView, TavrinColors::darkBackground());
    // A camera with no known ratio is treated as square.
    m_cameraView->setContentAspectRatio(settings->cameraAspectRatio().value_or(1));
    connect(m_cameraView, &PreviewView::clicked, this, [this] { clickRecognizerPressed(); });
    // A child added to a visible parent stays hidden until shown, so the view is placed first,
    // then shown, then given its camera.
    layoutPreview();
    m_cameraView->show();
    m_cameraView->showCamera(settings->cameraId());
}

void PreRecorderPreviewViewController::layoutPreview()
{
    // The camera's view is a child of the preview and its box follows from the preview's new size,
    // so it is set second.
    m_previewView->setGeometry(PreviewView::fittedRect(m_area->size(), m_aspectRatio));
    if (m_cameraView)
        m_cameraView->setGeometry(cameraPreviewRectInScreenSize(m_previewView->size()));
}
