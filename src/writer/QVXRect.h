#pragma once

#include "QVXWriterExport.h"

#include <cstdint>

// Integer rectangle, origin at the top-left pixel, y downwards.
struct tagQVXRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The 16-bit rectangle of older callers: edges rather than a size.
struct QDRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Rectangle in floating-point coordinates, as drawing code uses them.
struct FloatRect {
    struct {
        double x;
        double y;
    } origin;
    struct {
        double width;
        double height;
    } size;
};

QVXWRITER_EXPORT tagQVXRect QVXRectCreate(int x, int y, int width, int height);
// Each edge is cut to 16 bits.
QVXWRITER_EXPORT void QVXRectConvertToQTRect(tagQVXRect* rect, QDRect* qdRect);
QVXWRITER_EXPORT void QVXRectCreateFromQTRect(tagQVXRect* rect, QDRect* qdRect);
QVXWRITER_EXPORT void QVXRectConvertToCGRect(tagQVXRect* rect, FloatRect* floatRect);
// Each value is truncated toward zero.
QVXWRITER_EXPORT void QVXRectCreateFromCGRect(tagQVXRect* rect, const FloatRect& floatRect);
QVXWRITER_EXPORT FloatRect cgRectFromQVXRect(const tagQVXRect& rect);
QVXWRITER_EXPORT tagQVXRect qvxRectFromCGRect(const FloatRect& floatRect);
