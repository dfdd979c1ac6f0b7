#pragma once

// The movie-writer library hides its symbols by default; the classes and
// functions marked here form its exported interface.
#define QVXWRITER_EXPORT __attribute__((visibility("default")))
