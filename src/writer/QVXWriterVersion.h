/*
 * Declares the exported version constants under C names, so C code can link to them.
 */
#pragma once

#include "QVXWriterExport.h"

extern "C" {
QVXWRITER_EXPORT extern const double QVXWriterVersionNumber;
QVXWRITER_EXPORT extern const unsigned char QVXWriterVersionString[];
}
