/*
 * Cuts the sheet into frames once per scene, then a repeating timer steps m_frame and emits
 * frameChanged() for whoever draws.
 */
#include "WaveScene.h"

#include "SpriteSheet.h"

// The image lives in this static library's resources, which register only when asked.
static void loadCommonResources()
{
    Q_INIT_RESOURCE(common);
}

WaveScene::WaveScene(const QSizeF& size, QObject* parent) : QObject(parent), m_size(size)
{
    setup();
}

QList<QImage> WaveScene::textureArray()
{
    // The static makes registration happen once, before the first image is loaded.
    static const bool loaded = (loadCommonResources(), true);
    Q_UNUSED(loaded);
    return SpriteSheet(QImage(QStringLiteral(":/Wave.png")), 1, 38, 1, 0).frames();
}

void WaveScene::setup()
{
    m_textures = textureArray();
    m_position = QPointF(m_size.height() / 2, m_size.width() / 2);
    animate();
}

void WaveScene::animate()
{
    m_animation.setInterval(kFrameMilliseconds);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        if (m_textures.isEmpty())
            return;
        // Wraps after the last frame: with 38 frames, 37 goes to 0. The empty check above keeps
        // the divisor from being zero.
        m_frame = (m_frame + 1) % int(m_textures.size());
        emit frameChanged();
    });
    m_animation.start();
}
