/*
 * Computes the position of each frame from the sheet's size, margin and spacing, and cuts the
 * frames out as images.
 */
#include "SpriteSheet.h"

SpriteSheet::SpriteSheet(QImage texture, int rows, int columns, int margin, int spacing)
    : m_texture(std::move(texture)), m_rows(rows), m_columns(columns), m_margin(margin), m_spacing(spacing)
{
}

QRectF SpriteSheet::frameRect(int row, int column) const
{
    // For example, 100 pixels with margin 2, spacing 4 and 4 columns give (100 - 4 - 12) / 4 = 21,
    // and column 1 starts at 2 + 25 = 27.
    const double width = double(m_texture.width() - 2 * m_margin - (m_columns - 1) * m_spacing) / m_columns;
    const double height = double(m_texture.height() - 2 * m_margin - (m_rows - 1) * m_spacing) / m_rows;
    return {m_margin + column * (width + m_spacing), m_margin + row * (height + m_spacing), width, height};
}

QList<QImage> SpriteSheet::frames() const
{
    QList<QImage> cut;
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const QRect frame = frameRect(row, column).toRect();
            if (frame.isEmpty() || !m_texture.rect().contains(frame))
                continue;
            cut << m_texture.copy(frame);
        }
    }
    return cut;
}
