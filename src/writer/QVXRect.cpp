/*
 * Converts the integer rectangle to and from an edge-based 16-bit form and a floating-point form.
 * The pointer versions for floating point pass through the two value-returning functions, so the
 * rounding rule lives in one place.
 */
#include "QVXRect.h"

tagQVXRect QVXRectCreate(int x, int y, int width, int height)
{
    return tagQVXRect { x, y, width, height };
}

void QVXRectConvertToQTRect(tagQVXRect* rect, QDRect* qdRect)
{
    qdRect->top = static_cast<int16_t>(rect->y);
    qdRect->left = static_cast<int16_t>(rect->x);
    // The far edges are sums: y 20 with height 40 gives bottom 60.
    qdRect->bottom = static_cast<int16_t>(rect->y + rect->height);
    qdRect->right = static_cast<int16_t>(rect->x + rect->width);
}

void QVXRectCreateFromQTRect(tagQVXRect* rect, QDRect* qdRect)
{
    *rect = QVXRectCreate(qdRect->left, qdRect->top, qdRect->right - qdRect->left,
                          qdRect->bottom - qdRect->top);
}

void QVXRectConvertToCGRect(tagQVXRect* rect, FloatRect* floatRect)
{
    *floatRect = cgRectFromQVXRect(*rect);
}

void QVXRectCreateFromCGRect(tagQVXRect* rect, const FloatRect& floatRect)
{
    *rect = qvxRectFromCGRect(floatRect);
}

FloatRect cgRectFromQVXRect(const tagQVXRect& rect)
{
    // A double holds any 32-bit integer exactly, so nothing is lost in this direction.
    FloatRect floatRect {};
    floatRect.origin.x = rect.x;
    floatRect.origin.y = rect.y;
    floatRect.size.width = rect.width;
    floatRect.size.height = rect.height;
    return floatRect;
}

// The casts drop the fraction, so -1.7 becomes -1 and 3.99 becomes 3; values must fit an int.
tagQVXRect qvxRectFromCGRect(const FloatRect& floatRect)
{
    return QVXRectCreate(static_cast<int>(floatRect.origin.x), static_cast<int>(floatRect.origin.y),
                         static_cast<int>(floatRect.size.width), static_cast<int>(floatRect.size.height));
}
