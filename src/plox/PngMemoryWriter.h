#pragma once

/* Encodes 8-bit RGBA pixels to PNG in memory with libpng. Plain C, because
 * libpng reports its errors by longjmp, which must not cross any frame that
 * holds an object with a destructor. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads height rows of width x 4 bytes, each starting row_bytes after the
 * previous one. On success returns 1 and hands over the PNG in *png (free it
 * with free()) and its length in *png_size; on any failure returns 0 and
 * leaves both untouched. */
int png_memory_write_rgba(uint32_t width, uint32_t height, size_t row_bytes, const uint8_t* pixels, uint8_t** png,
                          size_t* png_size);

#ifdef __cplusplus
}
#endif
