/*
 * Defines the two version constants, whose external linkage comes from the header's extern
 * declarations.
 */
#include "QVXWriterVersion.h"

extern "C" {
const double QVXWriterVersionNumber = 1.0;
const unsigned char QVXWriterVersionString[] = "@(#)PROGRAM:QVXWriter  PROJECT:QVXWriter-1\n";
}
