#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

// The waiting animation: the frames of the "Wave" sheet shown in turn,
// 0.03 s each, for as long as the scene exists.
class WaveScene : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFrameMilliseconds = 30;

    explicit WaveScene(const QSizeF& size, QObject* parent = nullptr);

    // The 38 frames of the sheet, cut inside its 1-point border.
    static QList<QImage> textureArray();

    const QList<QImage>& textures() const { return m_textures; }
    // The frame the sprite shows now; null before the first frame.
    QImage wave() const { return m_textures.value(m_frame); }
    int currentFrame() const { return m_frame; }
    // Where the sprite's centre is.
    QPointF wavePosition() const { return m_position; }

signals:
    void frameChanged();

private:
    void setup();
    void animate();

    QSizeF m_size;
    QList<QImage> m_textures;
    int m_frame = 0;
    QPointF m_position;
    QTimer m_animation;
};
