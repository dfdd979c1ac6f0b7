#include "PreviewView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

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
    forgetFrames();
    m_screenSize = pixelFrame.size();
    setContentAspectRatio(double(pixelFrame.width()) / pixelFrame.height());
    m_session.showScreen({{double(pixelFrame.x()), double(pixelFrame.y())},
                          {double(pixelFrame.width()), double(pixelFrame.height())}});
    requestSize();
    m_session.start();
    update();
}

void PreviewView::showCamera(const QString& uniqueID)
{
    forgetFrames();
    m_screenSize = {};
    m_session.showCamera(uniqueID.toStdString());
    requestSize();
    m_session.start();
    update();
}

// Nothing of what was shown before stays up.
void PreviewView::forgetFrames()
{
    m_frame = {};
    std::lock_guard lock(m_scaledMutex);
    m_scaled = {};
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

// A whole display is grabbed without a copy and Qt's scaler, several times cheaper than
// libswscale's for these pixels, brings it to the shown size; a resize then needs no new grab.
void PreviewView::requestSize()
{
    const QSize shown = fittedRect(size() * devicePixelRatioF(), m_aspectRatio).size();
    {
        std::lock_guard lock(m_scaledMutex);
        m_shownSize = shown;
    }
    const QSize asked = shown.isEmpty() || m_screenSize.isEmpty() ? shown : m_screenSize;
    m_session.setSize(uint32_t(asked.width()), uint32_t(asked.height()));
}

// On the session's thread: the newest frame is scaled here, and one queued redraw at a time
// shows it, however fast frames come.
void PreviewView::frameArrived()
{
    std::shared_ptr<QVXImage> frame = m_session.takeFrame();
    if (!frame)
        return;
    std::unique_lock lock(m_scaledMutex);
    const QSize shown = m_shownSize;
    lock.unlock();
    QImage scaled = imageOf(std::move(frame)).scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    lock.lock();
    m_scaled = std::move(scaled);
    lock.unlock();
    if (m_updatePending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] { showNewestFrame(); }, Qt::QueuedConnection);
}

void PreviewView::showNewestFrame()
{
    m_updatePending = false;
    std::lock_guard lock(m_scaledMutex);
    if (m_scaled.isNull())
        return;
    m_frame = std::exchange(m_scaled, QImage());
    update();
}
