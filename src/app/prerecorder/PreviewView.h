#pragma once

#include "PreviewSession.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

// Draws a live preview session's newest frame, fitted into the view with its shape kept.
// A camera's session is opened at the size the frame takes on screen, in device pixels; a
// display is grabbed at its own size and scaled to that size on the session's thread.
class PreviewView : public QWidget
{
    Q_OBJECT

public:
    // frameRate: the most frames a second this view needs.
    explicit PreviewView(double frameRate, QWidget* parent = nullptr);
    ~PreviewView() override;

    // width / height of what is shown; the frame asked of the source has this shape.
    void setContentAspectRatio(double ratio);
    void showScreen(const QRect& pixelFrame);
    void showCamera(const QString& uniqueID);
    // Stops capturing; the last frame stays until the next one.
    void stop();
    bool isCapturing() const { return m_session.isRunning(); }
    const QVXCapture::PreviewSession& session() const { return m_session; }
    // The frame on show, in device pixels; empty before the first.
    QSize frameSize() const { return m_frame.size(); }
    // Where the content goes inside bounds of that size.
    static QRect fittedRect(const QSize& bounds, double aspectRatio);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void forgetFrames();
    void requestSize();
    void frameArrived();
    void showNewestFrame();

    QVXCapture::PreviewSession m_session;
    double m_aspectRatio = 16.0 / 9.0;
    // The display's size in pixels; empty while a camera is shown.
    QSize m_screenSize;
    QImage m_frame;
    std::atomic<bool> m_updatePending = false;
    // Shared with the session's thread.
    std::mutex m_scaledMutex;
    QSize m_shownSize;
    QImage m_scaled;
};
