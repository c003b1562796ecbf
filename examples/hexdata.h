/* hexdata: reads a Tarnwick hex data file back into pixels.
 *
 * Plain C99, no dependencies beyond the C library: copy hexdata.h and hexdata.c into a firmware
 * tool or a test bench. The format is described in docs/hex-format.md; this reader accepts exactly
 * what Tarnwick writes and names the line of the first thing that differs.
 */
#ifndef TARNWICK_HEXDATA_H
#define TARNWICK_HEXDATA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A colour table holds at most this many entries (the writer fetches at most 255). */
#define HEXDATA_MAX_TABLE 255

/* Where reading stopped and why. line is 1-based, 0 when the error concerns no line (the file
 * cannot be opened, memory runs out). */
struct hexdata_error {
    unsigned long line;
    char message[240];
};

struct hexdata_image {
    char *source;           /* the text after "Hex file extracted from file: " (NUL-terminated) */
    long width;             /* pixels, 0 to 2147483647 */
    long height;
    int bpp;                /* 1, 4 or 24 */
    int has_table;          /* 4 bpp: 1 when the file lists a colour table (even of 0 entries),
                               0 when it says "No color look-up-table in this bitmap file !";
                               1 and 24 bpp: always 0 */
    size_t table_size;      /* entries in table[] */
    uint32_t table[HEXDATA_MAX_TABLE]; /* 0xRRGGBB, entry 0 first */
    uint32_t *pixels;       /* width * height values, top row first, each row left to right:
                               1 and 4 bpp: the pixel's index (0-1, 0-15); 24 bpp: 0xRRGGBB */
};

/* Parses the bytes of a whole hex data file. On success returns 0 and fills *image (release it
 * with hexdata_free). On failure returns -1, fills *error and leaves *image empty (safe to pass to
 * hexdata_free). */
int hexdata_parse(const char *text, size_t size, struct hexdata_image *image, struct hexdata_error *error);

/* Reads the file at path ("-" for standard input) and parses it as hexdata_parse does. */
int hexdata_read_file(const char *path, struct hexdata_image *image, struct hexdata_error *error);

/* Releases what hexdata_parse allocated and empties *image. */
void hexdata_free(struct hexdata_image *image);

/* The colour of pixel (x, y) as 0xRRGGBB, following the round trip of `tarnwick-cli unhex`:
 * 24 bpp: the pixel itself; 4 bpp: its table entry, or the 16 default colours when the file has
 * no table; 1 bpp: 0 black, 1 white (the file holds no table). Returns -1 when (x, y) is outside
 * the picture or a 4 bpp index has no entry in a short table. */
int hexdata_colour(const struct hexdata_image *image, long x, long y, uint32_t *rgb);

#ifdef __cplusplus
}
#endif

#endif
