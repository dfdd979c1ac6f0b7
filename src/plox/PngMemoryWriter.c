/*
 * Builds a PNG in a growing heap buffer. The public function allocates one zeroed job, write_png
 * fills it through libpng's callbacks, and release_job frees what is left. An error inside libpng
 * jumps back to the setjmp in write_png, so the job must at each moment describe exactly what has
 * been allocated. Only the output bytes can outlive the job, and only on success.
 */
#include "PngMemoryWriter.h"

#include <png.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Everything a long jump may leave half made lives here, on the heap, so that
 * nothing changed after setjmp is an automatic variable. */
struct png_job {
    png_structp png;
    png_infop info;
    png_bytepp rows;
    /* Number of leading entries in rows that hold an allocated row. */
    uint32_t row_count;
    uint8_t* bytes;
    size_t size;
};

/* Failures answer 0; nothing is printed. */
static void fail_quietly(png_structp png, png_const_charp message)
{
    (void)message;
    /* libpng requires that an error handler doesn't return; this jump makes the setjmp in
       write_png return 1. */
    png_longjmp(png, 1);
}

static void ignore_warning(png_structp png, png_const_charp message)
{
    (void)png;
    (void)message;
}

/* Grows the buffer by exactly each piece libpng writes. */
static void append_to_job(png_structp png, png_bytep bytes, size_t count)
{
    struct png_job* job = (struct png_job*)png_get_io_ptr(png);
    if (count > SIZE_MAX - job->size)
        png_error(png, "Memory allocation error");
    /* On failure realloc keeps the old block, and job->bytes still points to it, so the caller can
       free it after the jump. */
    uint8_t* grown = (uint8_t*)realloc(job->bytes, job->size + count);
    if (!grown)
        png_error(png, "Memory allocation error");
    memcpy(grown + job->size, bytes, count);
    job->bytes = grown;
    job->size += count;
}

static void flush_job(png_structp png)
{
    (void)png;
}

static void copy_rows(struct png_job* job, uint32_t width, uint32_t height, size_t row_bytes, const uint8_t* pixels)
{
    const size_t row_size = (size_t)width * 4;
    job->rows = (png_bytepp)png_calloc(job->png, (png_alloc_size_t)height * sizeof(png_bytep));
    for (uint32_t row = 0; row < height; ++row) {
        job->rows[row] = (png_bytep)png_malloc(job->png, row_size);
        /* Raised only once the row is allocated: if png_malloc jumps out at row 2, the count is 2
           and release_job frees rows 0 and 1. */
        job->row_count = row + 1;
        memcpy(job->rows[row], pixels + (size_t)row * row_bytes, row_size);
    }
}

static int write_png(struct png_job* job, uint32_t width, uint32_t height, size_t row_bytes, const uint8_t* pixels)
{
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, fail_quietly, ignore_warning);
    if (!job->png)
        return 0;
    job->info = png_create_info_struct(job->png);
    if (!job->info)
        return 0;
    /* Must come before the calls below, whose errors land here. The first pass yields 0 and goes
       on. */
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    png_set_write_fn(job->png, job, append_to_job, flush_job);
    png_set_IHDR(job->png, job->info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    copy_rows(job, width, height, row_bytes, pixels);
    /* libpng keeps this pointer rather than copying the rows, so they must last until
       png_write_png is done. */
    png_set_rows(job->png, job->info, job->rows);
    png_write_png(job->png, job->info, PNG_TRANSFORM_IDENTITY, NULL);
    return 1;
}

static void release_job(struct png_job* job)
{
    /* Rows go first, because png_free needs the png structure that is destroyed below. */
    if (job->rows) {
        for (uint32_t row = 0; row < job->row_count; ++row)
            png_free(job->png, job->rows[row]);
        png_free(job->png, job->rows);
    }
    if (job->png)
        png_destroy_write_struct(&job->png, &job->info);
    free(job);
}

int png_memory_write_rgba(uint32_t width, uint32_t height, size_t row_bytes, const uint8_t* pixels, uint8_t** png,
                          size_t* png_size)
{
    struct png_job* job = (struct png_job*)calloc(1, sizeof *job);
    if (!job)
        return 0;
    const int written = write_png(job, width, height, row_bytes, pixels);
    if (written) {
        *png = job->bytes;
        *png_size = job->size;
    } else {
        /* release_job leaves bytes alone, so a partly written PNG is freed here. */
        free(job->bytes);
    }
    release_job(job);
    return written;
}
