/* LVGL's reading of an image, written from its documented formats, over tarnwick-cli's --format
 * lvgl C files (compiled against the stand-in lvgl.h of the version, tests/cli/lvgl_standin) and
 * --format lvgl-bin files. The test that compiles this file (with -DLVGL_V8 for LVGL 8) writes
 * "images.h": it includes every picture's C file and lists the pictures in `images`.
 *
 * Usage: lvgl_walkers FOLDER
 * For every picture it prints two lines, "NAME c FIELDS PIXELS" (the descriptor) and "NAME bin
 * FIELDS PIXELS" (FOLDER/NAME.bin: its header read into the version's header type, then the
 * data). FIELDS are the header's fields as LVGL reads them, "size=" the data's bytes (data_size;
 * the file's bytes after the header) and "map=" the bytes there are (the array's size; the same
 * for the file). PIXELS are the colour 0xRRGGBB LVGL draws at each pixel, rows from the top: an
 * indexed pixel its palette entry, an RGB565 value with the low bits of each channel 0, an L8
 * level as a grey. Data shorter than the format needs prints "short" instead.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lvgl.h"

#if defined(LVGL_V8)
typedef lv_img_dsc_t dsc_t;
typedef lv_img_header_t header_t;
#define CHANNEL(c, f) (c).ch.f
#else
typedef lv_image_dsc_t dsc_t;
typedef lv_image_header_t header_t;
#define CHANNEL(c, f) (c).f
#endif

struct image {
  const char *name;
  const dsc_t *dsc;
  unsigned long map_size; /* sizeof NAME_map */
};

#include "images.h"

static unsigned long palette_colour(const uint8_t *palette, unsigned index) {
  lv_color32_t c;
  memcpy(&c, palette + 4 * index, 4);
  return (unsigned long)CHANNEL(c, red) << 16 | (unsigned long)CHANNEL(c, green) << 8 | CHANNEL(c, blue);
}

static unsigned long rgb565_colour(unsigned v) {
  return (unsigned long)(v >> 11 & 0x1F) << 19 | (unsigned long)(v >> 5 & 0x3F) << 10 | (unsigned long)(v & 0x1F) << 3;
}

/* Bits a pixel and palette entries of a colour format; 0 bits for one the walker does not know. */
static void format_of(unsigned cf, unsigned *bits, unsigned *entries) {
  *entries = 0;
#if defined(LVGL_V8)
  switch (cf) {
    case LV_IMG_CF_INDEXED_1BIT: *bits = 1; *entries = 2; return;
    case LV_IMG_CF_INDEXED_4BIT: *bits = 4; *entries = 16; return;
    case LV_IMG_CF_TRUE_COLOR: *bits = 16; return;
  }
#else
  switch (cf) {
    case LV_COLOR_FORMAT_I1: *bits = 1; *entries = 2; return;
    case LV_COLOR_FORMAT_I4: *bits = 4; *entries = 16; return;
    case LV_COLOR_FORMAT_L8: *bits = 8; return;
    case LV_COLOR_FORMAT_RGB565:
    case LV_COLOR_FORMAT_RGB565_SWAPPED: *bits = 16; return;
  }
#endif
  *bits = 0;
}

static void walk(const char *name, const char *source, header_t header, const uint8_t *data, unsigned long size,
                 unsigned long map) {
  unsigned bits, entries;
  unsigned long stride, x, y;
  const uint8_t *px;
  printf("%s %s cf=%u w=%u h=%u ", name, source, (unsigned)header.cf, (unsigned)header.w, (unsigned)header.h);
#if defined(LVGL_V8)
  printf("zero=%u reserved=%u ", (unsigned)header.always_zero, (unsigned)header.reserved);
#else
  printf("magic=%u flags=%u stride=%u reserved=%u ", (unsigned)header.magic, (unsigned)header.flags,
         (unsigned)header.stride, (unsigned)header.reserved_2);
#endif
  printf("size=%lu map=%lu ", size, map);
  format_of(header.cf, &bits, &entries);
  if (bits == 0) {
    printf("unknown\n");
    return;
  }
#if defined(LVGL_V8)
  /* LVGL 8 computes the row's bytes from the width. */
  stride = ((unsigned long)header.w * bits + 7) / 8;
#else
  stride = header.stride;
#endif
  if (size > map || size < 4 * entries + stride * header.h) {
    printf("short\n");
    return;
  }
  px = data + 4 * entries;
  for (y = 0; y < header.h; ++y) {
    const uint8_t *row = px + y * stride;
    for (x = 0; x < header.w; ++x) {
      unsigned long colour = 0;
      if (bits == 1) {
        colour = palette_colour(data, row[x / 8] >> (7 - x % 8) & 1);
      } else if (bits == 4) {
        colour = palette_colour(data, x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
      } else if (bits == 8) {
        colour = (unsigned long)row[x] * 0x010101UL;
      } else {
#if defined(LVGL_V8)
        /* lv_color16_t in memory, its fields as LV_COLOR_16_SWAP lays them out. */
        lv_color16_t c;
        memcpy(&c.full, row + 2 * x, 2);
#if LV_COLOR_16_SWAP == 0
        colour = rgb565_colour((unsigned)c.ch.red << 11 | (unsigned)c.ch.green << 5 | c.ch.blue);
#else
        colour = rgb565_colour((unsigned)c.ch.red << 11 | (unsigned)(c.ch.green_h << 3 | c.ch.green_l) << 5 | c.ch.blue);
#endif
#else
        /* RGB565 is little-endian in LVGL 9; RGB565_SWAPPED big-endian. */
        const uint8_t *p = row + 2 * x;
        colour = rgb565_colour(header.cf == LV_COLOR_FORMAT_RGB565 ? (unsigned)p[1] << 8 | p[0]
                                                                   : (unsigned)p[0] << 8 | p[1]);
#endif
      }
      printf("%06lX", colour);
    }
  }
  printf("\n");
}

/* The bytes of a file; NULL when it cannot be read. */
static uint8_t *read_file(const char *path, unsigned long *size) {
  FILE *f = fopen(path, "rb");
  uint8_t *bytes = NULL;
  long length;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (length = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
    bytes = malloc((size_t)length + 1);
    if (bytes != NULL && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
      free(bytes);
      bytes = NULL;
    }
    *size = (unsigned long)length;
  }
  fclose(f);
  return bytes;
}

int main(int argc, char **argv) {
  size_t i;
  if (argc != 2) return 2;
  for (i = 0; i < sizeof images / sizeof images[0]; ++i) {
    const struct image *im = &images[i];
    char path[4096];
    unsigned long size = 0;
    uint8_t *bytes;
    header_t header;
    walk(im->name, "c", im->dsc->header, im->dsc->data, im->dsc->data_size, im->map_size);
    snprintf(path, sizeof path, "%s/%s.bin", argv[1], im->name);
    bytes = read_file(path, &size);
    if (bytes == NULL || size < sizeof header) {
      printf("%s bin cannot be read\n", im->name);
      free(bytes);
      continue;
    }
    memcpy(&header, bytes, sizeof header);
    walk(im->name, "bin", header, bytes + sizeof header, size - sizeof header, size - sizeof header);
    free(bytes);
  }
  return 0;
}
