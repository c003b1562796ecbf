/* hexdecode: prints the pixels of a Tarnwick hex data file.
 *
 *   hexdecode [--rgb] FILE      (FILE "-": standard input)
 *
 * The first line tells the size, the layout and the colour table; then comes one line per pixel
 * row, one value per pixel, left to right: the pixel's index for 1 and 4 bpp, its colour 0xRRGGBB
 * for 24 bpp. With --rgb every pixel is printed as its colour 0xRRGGBB (see hexdata_colour).
 * Exit status: 0 when the file was read, 1 when it is not a valid hex data file, 2 on bad usage.
 */
#include <stdio.h>
#include <string.h>

#include "hexdata.h"

static void print_header(const struct hexdata_image *image)
{
    size_t i;
    printf("%ldx%ld, %d bpp", image->width, image->height, image->bpp);
    if (image->bpp == 4 && !image->has_table) {
        printf(", no colour table in the file");
    } else if (image->bpp == 4) {
        printf(", colour table of %lu entries:", (unsigned long)image->table_size);
        for (i = 0; i < image->table_size; ++i) printf(" 0x%06lX", (unsigned long)image->table[i]);
    }
    printf("\n");
}

static int print_rows(const struct hexdata_image *image, int rgb)
{
    long x, y;
    for (y = 0; y < image->height; ++y) {
        for (x = 0; x < image->width; ++x) {
            const char *space = x == 0 ? "" : " ";
            uint32_t value = image->pixels[(size_t)y * (size_t)image->width + (size_t)x];
            if (rgb && hexdata_colour(image, x, y, &value) != 0) {
                fprintf(stderr, "hexdecode: pixel (%ld, %ld) has index %lu, past the colour table's end\n", x, y,
                        (unsigned long)value);
                return -1;
            }
            if (rgb || image->bpp == 24) {
                printf("%s0x%06lX", space, (unsigned long)value);
            } else {
                printf("%s%lu", space, (unsigned long)value);
            }
        }
        printf("\n");
    }
    return 0;
}

int main(int argc, char **argv)
{
    struct hexdata_image image;
    struct hexdata_error error;
    const char *path = NULL;
    int rgb = 0;
    int i, status = 0;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--rgb") == 0) {
            rgb = 1;
        } else if (path == NULL && (argv[i][0] != '-' || strcmp(argv[i], "-") == 0)) {
            path = argv[i];
        } else {
            path = NULL;
            break;
        }
    }
    if (path == NULL) {
        fprintf(stderr, "usage: hexdecode [--rgb] FILE\n");
        return 2;
    }
    if (hexdata_read_file(path, &image, &error) != 0) {
        if (error.line > 0) {
            fprintf(stderr, "hexdecode: %s: line %lu: %s\n", path, error.line, error.message);
        } else {
            fprintf(stderr, "hexdecode: %s: %s\n", path, error.message);
        }
        return 1;
    }
    print_header(&image);
    if (print_rows(&image, rgb) != 0) status = 1;
    hexdata_free(&image);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "hexdecode: cannot write the pixels to standard output\n");
        status = 1;
    }
    return status;
}
