#include "PreviewView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

QImage imageOf(std::shared_ptr<QVXImage> frame)
{
    const auto* keep = new std::shared_ptr<QVXImage>(frame);
    // The fourth byte of a grabbed pixel is undefined, so the frame is drawn as opaque.
    return QImage(frame->m_data, int(frame->m_width), int(frame->m_height), int(frame->getNumRowBytes()),
                  QImage::Format_RGB32,
                  [](void* info) { delete static_cast<std::shared_ptr<QVXImage>*>(info); },
                  const_cast<std::shared_ptr<QVXImage>*>(keep));
}

} // namespace

PreviewView::PreviewView(double frameRate, QWidget* parent)
    : QWidget(parent)
    , m_session(QVXCapture::SourceProvider::defaultProvider(), frameRate)
{
    m_session.setFrameHandler([this] { frameArrived(); });
}

PreviewView::~PreviewView()
{
    m_session.stop();
}

QRect PreviewView::fittedRect(const QSize& bounds, double aspectRatio)
{
    if (bounds.isEmpty() || !(aspectRatio > 0))
        return {};
    if (double(bounds.width()) / bounds.height() > aspectRatio) {
        const int width = int(std::lround(bounds.height() * aspectRatio));
        return {(bounds.width() - width) / 2, 0, width, bounds.height()};
    }
    const int height = int(std::lround(bounds.width() / aspectRatio));
    return {0, (bounds.height() - height) / 2, bounds.width(), height};
}

void PreviewView::setContentAspectRatio(double ratio)
{
    if (!(ratio > 0) || ratio == m_aspectRatio)
        return;
    m_aspectRatio = ratio;
    requestSize();
    update();
}

void PreviewView::showScreen(const QRect& pixelFrame)
{
    m_frame = {};
    setContentAspectRatio(double(pixelFrame.width()) / pixelFrame.height());
    m_session.showScreen({{double(pixelFrame.x()), double(pixelFrame.y())},
                          {double(pixelFrame.width()), double(pixelFrame.height())}});
    requestSize();
    m_session.start();
    update();
}

void PreviewView::showCamera(const QString& uniqueID)
{
    m_frame = {};
    m_session.showCamera(uniqueID.toStdString());
    requestSize();
    m_session.start();
    update();
}

void PreviewView::stop()
{
    m_session.stop();
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_frame.isNull())
        painter.drawImage(fittedRect(size(), m_aspectRatio), m_frame);
}

void PreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    requestSize();
}

void PreviewView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}

void PreviewView::requestSize()
{
    const QSize pixels = fittedRect(size() * devicePixelRatioF(), m_aspectRatio).size();
    m_session.setSize(uint32_t(pixels.width()), uint32_t(pixels.height()));
}

// On the session's thread: one queued redraw at a time, however fast frames come.
void PreviewView::frameArrived()
{
    if (m_updatePending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] { showNewestFrame(); }, Qt::QueuedConnection);
}

void PreviewView::showNewestFrame()
{
    m_updatePending = false;
    if (std::shared_ptr<QVXImage> frame = m_session.takeFrame()) {
        m_frame = imageOf(std::move(frame));
        update();
    }
}
