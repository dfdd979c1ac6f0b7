/*
 * Paints the current frame of a WaveScene it owns as parent; the scene's timer drives repainting
 * through frameChanged().
 */
#include "WaveSpinner.h"

#include "WaveScene.h"

#include <QPainter>

WaveSpinner::WaveSpinner(const QSize& size, QWidget* parent) : QWidget(parent)
{
    resize(size);
    setAttribute(Qt::WA_TranslucentBackground);
    setup();
}

void WaveSpinner::setup()
{
    m_scene = new WaveScene(QSizeF(size()), this);
    connect(m_scene, &WaveScene::frameChanged, this, qOverload<>(&QWidget::update));
}

void WaveSpinner::paintEvent(QPaintEvent*)
{
    const QImage frame = m_scene->wave();
    if (frame.isNull())
        return;
    QPainter painter(this);
    const QPointF centre = m_scene->wavePosition();
    // drawImage() takes the top left corner, so half the frame is subtracted from the centre.
    painter.drawImage(QPointF(centre.x() - frame.width() / 2.0, centre.y() - frame.height() / 2.0), frame);
}
