#pragma once

#include <QImage>
#include <QList>

// Cuts a sheet image into equal frames laid out in rows and columns, inside a
// margin and with spacing between them.
class SpriteSheet
{
public:
    SpriteSheet(QImage texture, int rows, int columns, int margin, int spacing);

    QRectF frameRect(int row, int column) const;
    // Row by row; a frame outside the image is skipped.
    QList<QImage> frames() const;

private:
    QImage m_texture;
    int m_rows;
    int m_columns;
    int m_margin;
    int m_spacing;
};
