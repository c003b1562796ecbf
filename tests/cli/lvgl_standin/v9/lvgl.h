/* A stand-in for LVGL 9's lvgl.h: the image types and colour formats as LVGL 9 declares them
 * (src/draw/lv_image_dsc.h, src/misc/lv_color.h) on a little-endian machine, for the tests that
 * compile tarnwick-cli's --format lvgl files. */
#ifndef LVGL_H
#define LVGL_H

#include <stdint.h>

#define LV_IMAGE_HEADER_MAGIC (0x19)

typedef enum {
  LV_COLOR_FORMAT_UNKNOWN = 0,
  LV_COLOR_FORMAT_RAW = 0x01,
  LV_COLOR_FORMAT_RAW_ALPHA = 0x02,
  LV_COLOR_FORMAT_L8 = 0x06,
  LV_COLOR_FORMAT_I1 = 0x07,
  LV_COLOR_FORMAT_I2 = 0x08,
  LV_COLOR_FORMAT_I4 = 0x09,
  LV_COLOR_FORMAT_I8 = 0x0A,
  LV_COLOR_FORMAT_A8 = 0x0E,
  LV_COLOR_FORMAT_RGB565 = 0x12,
  LV_COLOR_FORMAT_ARGB8565 = 0x13,
  LV_COLOR_FORMAT_RGB565A8 = 0x14,
  LV_COLOR_FORMAT_AL88 = 0x15,
  LV_COLOR_FORMAT_RGB565_SWAPPED = 0x1B,
  LV_COLOR_FORMAT_RGB888 = 0x0F,
  LV_COLOR_FORMAT_ARGB8888 = 0x10,
  LV_COLOR_FORMAT_XRGB8888 = 0x11
} lv_color_format_t;

typedef struct {
  uint32_t magic : 8;
  uint32_t cf : 8;
  uint32_t flags : 16;
  uint32_t w : 16;
  uint32_t h : 16;
  uint32_t stride : 16;
  uint32_t reserved_2 : 16;
} lv_image_header_t;

typedef struct {
  lv_image_header_t header;
  uint32_t data_size;
  const uint8_t *data;
  const void *reserved;
} lv_image_dsc_t;

/* A palette entry of the indexed formats. */
typedef struct {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t alpha;
} lv_color32_t;

#define LV_IMAGE_DECLARE(var_name) extern const lv_image_dsc_t var_name

#endif /* LVGL_H */
