#pragma once

#include "PreviewSession.h"

#include <QImage>
#include <QWidget>

#include <atomic>

// Draws a live preview session's newest frame, fitted into the view with its shape kept.
// The session is opened at the size the frame takes on screen, in device pixels.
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
    // Where the content goes inside bounds of that size.
    static QRect fittedRect(const QSize& bounds, double aspectRatio);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void requestSize();
    void frameArrived();
    void showNewestFrame();

    QVXCapture::PreviewSession m_session;
    double m_aspectRatio = 16.0 / 9.0;
    QImage m_frame;
    std::atomic<bool> m_updatePending = false;
};
