#pragma once

#include "YUVBlock16x8.h"

// Shared vector constants of the conversion kernels. They are filled once by
// a start-up initialiser, before any codec object can exist, and only read
// afterwards, so the worker threads share them without locking.
namespace QvxConstants {
extern V16 zero;
extern V16 neg128;
extern V16 neg128_16;
extern V16 alpha;
extern V16 yshift;
extern V16 ushift;
extern V16 vshift;
extern V16 RM0, RM1, RM2;
extern V16 GM0, GM1, GM2;
extern V16 BM0, BM1, BM2;
}
