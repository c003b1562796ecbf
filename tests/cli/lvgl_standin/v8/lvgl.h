/* A stand-in for LVGL 8's lvgl.h: the image types and colour formats as LVGL 8.3 declares them
 * (src/draw/lv_img_buf.h, src/misc/lv_color.h) on a little-endian machine, for the tests that
 * compile tarnwick-cli's --format lvgl --lvgl 8 files. LV_COLOR_16_SWAP comes from the build, as
 * from lv_conf.h. */
#ifndef LVGL_H
#define LVGL_H

#include <stdint.h>

#ifndef LV_COLOR_16_SWAP
#define LV_COLOR_16_SWAP 0
#endif

/* lv_img_cf_t */
enum {
  LV_IMG_CF_UNKNOWN = 0,
  LV_IMG_CF_RAW = 1,
  LV_IMG_CF_RAW_ALPHA = 2,
  LV_IMG_CF_RAW_CHROMA_KEYED = 3,
  LV_IMG_CF_TRUE_COLOR = 4,
  LV_IMG_CF_TRUE_COLOR_ALPHA = 5,
  LV_IMG_CF_TRUE_COLOR_CHROMA_KEYED = 6,
  LV_IMG_CF_INDEXED_1BIT = 7,
  LV_IMG_CF_INDEXED_2BIT = 8,
  LV_IMG_CF_INDEXED_4BIT = 9,
  LV_IMG_CF_INDEXED_8BIT = 10,
  LV_IMG_CF_ALPHA_1BIT = 11,
  LV_IMG_CF_ALPHA_2BIT = 12,
  LV_IMG_CF_ALPHA_4BIT = 13,
  LV_IMG_CF_ALPHA_8BIT = 14
};
typedef uint8_t lv_img_cf_t;

/* The first byte tells an image from a file name or a symbol: cf and always_zero. */
typedef struct {
  uint32_t cf : 5;
  uint32_t always_zero : 3;
  uint32_t reserved : 2;
  uint32_t w : 11;
  uint32_t h : 11;
} lv_img_header_t;

typedef struct {
  lv_img_header_t header;
  uint32_t data_size;
  const uint8_t *data;
} lv_img_dsc_t;

/* LV_COLOR_DEPTH 16 */
typedef union {
  struct {
#if LV_COLOR_16_SWAP == 0
    uint16_t blue : 5;
    uint16_t green : 6;
    uint16_t red : 5;
#else
    uint16_t green_h : 3;
    uint16_t red : 5;
    uint16_t blue : 5;
    uint16_t green_l : 3;
#endif
  } ch;
  uint16_t full;
} lv_color16_t;

/* A palette entry of the indexed formats. */
typedef union {
  struct {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
  } ch;
  uint32_t full;
} lv_color32_t;

#define LV_IMG_DECLARE(var_name) extern const lv_img_dsc_t var_name

#endif /* LVGL_H */
