/* Display libraries' drawing loops, written from their documented layouts, reading tarnwick-cli's
 * C headers and binary files as the libraries would. The test that compiles this file writes
 * "images.h": it includes every picture's header and lists the pictures in `images`.
 *
 * Usage: walkers RECIPE FOLDER
 * For every picture it prints two lines, "NAME c PIXELS" (the header's arrays) and "NAME bin
 * PIXELS" (FOLDER/NAME.bin read into memory), PIXELS being what the library shows at each pixel,
 * row by row from the top, pixels from the left, each as a fixed number of hex digits: 1 or 0
 * (drawn in the colour or not), a grey level, or the colour 0xRRGGBB the panel shows for an RGB565
 * value (the low bits of each channel 0). A buffer whose size is not what the library reads
 * prints "size N, the library reads M" instead. Like the targets (AVR, ARM, ESP32, RISC-V), the
 * machine running this is little-endian.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct image {
  const char *name;
  long w, h;             /* NAME_WIDTH, NAME_HEIGHT */
  long row_words;        /* NAME_ROW_WORDS */
  const void *pixels;    /* NAME_pixels */
  unsigned long size;    /* sizeof NAME_pixels */
  const uint16_t *palette; /* NAME_palette as RGB565, or NULL */
};

#include "images.h"

/* The colour 0xRRGGBB a panel shows for an RGB565 value. */
static unsigned long panel_colour(unsigned v) {
  return (unsigned long)(v >> 11 & 0x1F) << 19 | (unsigned long)(v >> 5 & 0x3F) << 10 | (unsigned long)(v & 0x1F) << 3;
}

/* Adafruit GFX drawBitmap(x, y, bitmap, w, h, color): rows of (w + 7) / 8 bytes, the leftmost
 * pixel in the MSB; a 1 bit is drawn in the colour. */
static unsigned long adafruit_bytes(const struct image *im) { return (unsigned long)(im->h * ((im->w + 7) / 8)); }
static unsigned long adafruit_pixel(const struct image *im, const uint8_t *bitmap, long i, long j) {
  long byteWidth = (im->w + 7) / 8;
  uint8_t byte = bitmap[j * byteWidth + i / 8];
  return (byte & (0x80 >> (i & 7))) != 0;
}

/* u8g2 drawXBM / drawXBMP(x, y, w, h, bitmap): rows of (w + 7) / 8 bytes, the leftmost pixel in the
 * LSB; a 1 bit is drawn in the draw colour. */
static unsigned long xbm_bytes(const struct image *im) { return (unsigned long)(im->h * ((im->w + 7) / 8)); }
static unsigned long xbm_pixel(const struct image *im, const uint8_t *bitmap, long i, long j) {
  long blen = (im->w + 7) >> 3;
  uint8_t byte = bitmap[j * blen + i / 8];
  return (byte & (1 << (i & 7))) != 0;
}

/* u8g2 drawBitmap(x, y, cnt, h, bitmap), cnt = NAME_ROW_WORDS: rows of cnt bytes, each row drawn
 * as cnt * 8 pixels from the MSB of its first byte. */
static unsigned long u8g2_bitmap_bytes(const struct image *im) { return (unsigned long)(im->h * im->row_words); }
static unsigned long u8g2_bitmap_pixel(const struct image *im, const uint8_t *bitmap, long i, long j) {
  long cnt = im->row_words;
  uint8_t byte = bitmap[j * cnt + i / 8];
  return (byte & (128 >> (i & 7))) != 0;
}

/* An SSD1306 / SH1106 frame buffer sent page by page: page p's w bytes land in the controller's
 * page p, column x; bit k of a byte lights the pixel in row 8 * p + k. */
static unsigned long pages_bytes(const struct image *im) { return (unsigned long)(im->w * ((im->h + 7) / 8)); }
static unsigned long pages_pixel(const struct image *im, const uint8_t *buf, long x, long y) {
  return (buf[x + (y / 8) * im->w] & (1 << (y & 7))) != 0;
}

/* TFT_eSPI pushImage(x, y, w, h, data) after setSwapBytes(true): each uint16_t goes to the panel
 * high byte first, and the panel reads the two bytes as one RGB565 value. */
static unsigned long rgb565_bytes(const struct image *im) { return (unsigned long)(2 * im->w * im->h); }
static unsigned long tft_swap_pixel(const struct image *im, const uint8_t *data, long x, long y) {
  uint16_t v = ((const uint16_t *)(const void *)data)[y * im->w + x];
  uint8_t wire[2];
  wire[0] = (uint8_t)(v >> 8);
  wire[1] = (uint8_t)(v & 0xFF);
  return panel_colour((unsigned)wire[0] << 8 | wire[1]);
}

/* Adafruit GFX drawRGBBitmap(x, y, bitmap, w, h): one uint16_t RGB565 value a pixel, read as a
 * value (the library sends it to the panel high byte first itself). */
static unsigned long adafruit_rgb_pixel(const struct image *im, const uint8_t *data, long x, long y) {
  return panel_colour(((const uint16_t *)(const void *)data)[y * im->w + x]);
}

/* TFT_eSPI pushImage without swapping: the bytes go to the panel in memory order. */
static unsigned long tft_plain_pixel(const struct image *im, const uint8_t *data, long x, long y) {
  const uint8_t *wire = data + 2 * (y * im->w + x);
  return panel_colour((unsigned)wire[0] << 8 | wire[1]);
}

/* TFT_eSPI 4-bit sprite: pushImage(0, 0, NAME_ROW_WORDS * 2, h, (uint16_t *)NAME_pixels) reads
 * pixel xp of row yp from byte (xp + yp * w) >> 1 with w the width given (even, so each row starts
 * on a byte), the even pixel in bits 7..4; the sprite shows an index through the table given to
 * createPalette. */
static unsigned long sprite4_bytes(const struct image *im) { return (unsigned long)(im->h * im->row_words); }
static unsigned long sprite4_pixel(const struct image *im, const uint8_t *ptr, long xp, long yp) {
  long w = im->row_words * 2;
  unsigned index = (xp & 0x01) == 0 ? (ptr[(xp + yp * w) >> 1] & 0xF0) >> 4 : ptr[(xp - 1 + yp * w) >> 1] & 0x0F;
  return panel_colour(im->palette[index]);
}

/* LVGL 8 lv_color16_t: an image of colour format LV_IMG_CF_TRUE_COLOR (16-bit colour depth) is an
 * array of these, w a row; with LV_COLOR_16_SWAP its bytes are exchanged, so the fields are laid
 * out as below. */
typedef union {
  struct {
    unsigned blue : 5;
    unsigned green : 6;
    unsigned red : 5;
  } ch;
  struct {
    unsigned green_h : 3;
    unsigned red : 5;
    unsigned blue : 5;
    unsigned green_l : 3;
  } swapped;
  uint16_t full;
} lv_color16_t;

static lv_color16_t lv_colour_at(const struct image *im, const uint8_t *data, long x, long y) {
  lv_color16_t c;
  memset(&c, 0, sizeof c);
  memcpy(&c.full, data + 2 * (y * im->w + x), 2);
  return c;
}
static unsigned long lvgl_pixel(const struct image *im, const uint8_t *data, long x, long y) {
  lv_color16_t c = lv_colour_at(im, data, x, y);
  return (unsigned long)c.ch.red << 19 | (unsigned long)c.ch.green << 10 | (unsigned long)c.ch.blue << 3;
}
static unsigned long lvgl_swap_pixel(const struct image *im, const uint8_t *data, long x, long y) {
  lv_color16_t c = lv_colour_at(im, data, x, y);
  unsigned green = c.swapped.green_h << 3 | c.swapped.green_l;
  return (unsigned long)c.swapped.red << 19 | (unsigned long)green << 10 | (unsigned long)c.swapped.blue << 3;
}

/* A 4-bit grey OLED frame buffer (SSD1322, SSD1327): rows of NAME_ROW_WORDS bytes, two pixels a
 * byte, the even (left) pixel in the high nibble; the level is the nibble. */
static unsigned long grey4_bytes(const struct image *im) { return (unsigned long)(im->h * ((im->w + 1) / 2)); }
static unsigned long grey4_pixel(const struct image *im, const uint8_t *buffer, long x, long y) {
  uint8_t byte = buffer[y * ((im->w + 1) / 2) + x / 2];
  return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

/* An e-paper frame buffer (Waveshare's Paint: WidthByte = w / 8 rounded up): a set bit is the
 * panel's "1" colour, white or black as its controller says. */
static unsigned long epaper_bytes(const struct image *im) {
  return (unsigned long)(im->h * (im->w % 8 == 0 ? im->w / 8 : im->w / 8 + 1));
}
static unsigned long epaper_pixel(const struct image *im, const uint8_t *image, long x, long y) {
  long widthByte = im->w % 8 == 0 ? im->w / 8 : im->w / 8 + 1;
  return (image[x / 8 + y * widthByte] & (0x80 >> (x % 8))) != 0;
}

/* GxEPD2 writeImage / drawImage(bitmap, x, y, w, h): rows of (w + 7) / 8 bytes sent whole to
 * the panel's RAM (x a multiple of 8), the leftmost pixel in the MSB, so the panel shows the free
 * bits of a row's last byte as (w + 7) / 8 * 8 - w more columns; a set bit is white. With invert
 * = true the library flips every byte before sending it, and a set bit is black. */
static long gxepd2_columns(const struct image *im) { return (im->w + 7) / 8 * 8; }
static unsigned long gxepd2_pixel(const struct image *im, const uint8_t *bitmap, long x, long y) {
  long wb = (im->w + 7) / 8;
  return (bitmap[y * wb + x / 8] & (0x80 >> (x % 8))) != 0;
}

/* A full-height SSD1306 frame buffer filled by memcpy (Adafruit_SSD1306's getBuffer()): the rows
 * below the picture in its last page are shown too. */
static long pages_rows(const struct image *im) { return (im->h + 7) / 8 * 8; }

/* Adafruit GFX drawGrayscaleBitmap(x, y, bitmap, w, h): one byte a pixel, rows from the top; the
 * byte is the grey level the display shows. */
static unsigned long grey8_bytes(const struct image *im) { return (unsigned long)(im->w * im->h); }
static unsigned long grey8_pixel(const struct image *im, const uint8_t *bitmap, long x, long y) {
  return bitmap[y * im->w + x];
}

struct walker {
  const char *recipe;
  unsigned long (*bytes)(const struct image *im); /* the bytes the library reads */
  unsigned long (*pixel)(const struct image *im, const uint8_t *data, long x, long y);
  int digits; /* hex digits printed a pixel */
  /* The columns and rows the panel shows of the buffer, when more than the picture's (NULL: w, h). */
  long (*columns)(const struct image *im);
  long (*rows)(const struct image *im);
};

static const struct walker walkers[] = {
    {"adafruit_drawBitmap", adafruit_bytes, adafruit_pixel, 1, NULL, NULL},
    {"u8g2_drawXBMP", xbm_bytes, xbm_pixel, 1, NULL, NULL},
    {"u8g2_drawBitmap", u8g2_bitmap_bytes, u8g2_bitmap_pixel, 1, NULL, NULL},
    {"ssd1306_pages", pages_bytes, pages_pixel, 1, NULL, NULL},
    {"tft_espi_pushImage_swapBytes", rgb565_bytes, tft_swap_pixel, 6, NULL, NULL},
    {"tft_espi_pushImage", rgb565_bytes, tft_plain_pixel, 6, NULL, NULL},
    {"tft_espi_sprite4", sprite4_bytes, sprite4_pixel, 6, NULL, NULL},
    {"lvgl_rgb565", rgb565_bytes, lvgl_pixel, 6, NULL, NULL},
    {"lvgl_rgb565_swap", rgb565_bytes, lvgl_swap_pixel, 6, NULL, NULL},
    {"grey4_oled", grey4_bytes, grey4_pixel, 1, NULL, NULL},
    {"epaper_one_white", epaper_bytes, epaper_pixel, 1, NULL, NULL},
    {"epaper_one_black", epaper_bytes, epaper_pixel, 1, NULL, NULL},
    {"gxepd2_writeImage", epaper_bytes, gxepd2_pixel, 1, gxepd2_columns, NULL},
    {"gxepd2_writeImage_invert", epaper_bytes, gxepd2_pixel, 1, gxepd2_columns, NULL},
    {"ssd1306_framebuffer", pages_bytes, pages_pixel, 1, NULL, pages_rows},
    {"adafruit_drawGrayscaleBitmap", grey8_bytes, grey8_pixel, 2, NULL, NULL},
    {"adafruit_drawRGBBitmap", rgb565_bytes, adafruit_rgb_pixel, 6, NULL, NULL},
};

static void walk(const struct walker *walker, const struct image *im, const char *source, const uint8_t *data,
                 unsigned long size) {
  long x, y;
  long columns = walker->columns != NULL ? walker->columns(im) : im->w;
  long rows = walker->rows != NULL ? walker->rows(im) : im->h;
  printf("%s %s ", im->name, source);
  if (size != walker->bytes(im)) {
    printf("size %lu, the library reads %lu\n", size, walker->bytes(im));
    return;
  }
  for (y = 0; y < rows; ++y) {
    for (x = 0; x < columns; ++x) printf("%0*lX", walker->digits, walker->pixel(im, data, x, y));
  }
  printf("\n");
}

/* The bytes of a file, in memory that any value is aligned in; NULL when it cannot be read. */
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
  size_t r, i;
  const struct walker *walker = NULL;
  if (argc != 3) return 2;
  for (r = 0; r < sizeof walkers / sizeof walkers[0]; ++r) {
    if (strcmp(walkers[r].recipe, argv[1]) == 0) walker = &walkers[r];
  }
  if (walker == NULL) {
    fprintf(stderr, "no walker %s\n", argv[1]);
    return 2;
  }
  for (i = 0; i < sizeof images / sizeof images[0]; ++i) {
    const struct image *im = &images[i];
    char path[4096];
    unsigned long size = 0;
    uint8_t *bytes;
    walk(walker, im, "c", (const uint8_t *)im->pixels, im->size);
    snprintf(path, sizeof path, "%s/%s.bin", argv[2], im->name);
    bytes = read_file(path, &size);
    if (bytes == NULL) {
      printf("%s bin cannot be read\n", im->name);
      continue;
    }
    walk(walker, im, "bin", bytes, size);
    free(bytes);
  }
  return 0;
}
