// What a picture file's headers say about the picture it loads as, without decoding its pixels:
// the format, the size, the pixel format and bits per pixel, the palette, and for an uncompressed
// BMP how much of its pixel array the file holds. Each format's probe is its reader's own first
// step (the same library calls, the same checks, in the same order), so it agrees with the decode
// of every file the decode loads. Qt-free.
#pragma once

#include "codecs/bmp_io.h"
#include "codecs/byte_source.h"
#include "codecs/picture_file.h"
#include "codecs/picture_options.h"
#include "picture/bitmap.h"

namespace tarnwick {

struct PictureProbe {
  PictureFileFormat format = PictureFileFormat::Bmp;
  int width = 0;
  int height = 0;
  TPixelFormat pixelFormat = pfDevice;  // as the decoded picture's PixelFormat()
  int bitsPerPixel = 0;                 // as its BitsPerPixel()
  TPaletteEntries palette;              // as its Palette() holds it (empty: none)
  PixelDataExtent extent;               // a BMP's, as DecodeBmp measures it; all 0 for the others
};

// The probe of the file in `source` (format by signature, as DecodePicture picks it). Reads the
// headers only: a BMP's headers and colour table; a PNG's chunks before its image data; a JPEG's
// markers up to its first scan; a GIF's records up to its first image's descriptor and colour
// table.
//
// Errors: the probe throws exactly what the decoder throws for what the probe reads (a damaged or
// unsupported header, a picture past the size limit, a failing read), and nothing else. What lies
// beyond (the pixel data, later chunks and scans, a GIF's LZW data) is left to the decoder: a
// file the probe accepts may still fail to decode. A BMP's decoding never fails past its headers
// (a short pixel array is measured in `extent`), so for a BMP the probe vouches for the whole load.
PictureProbe ProbePicture(ByteSource& source, const PictureReadOptions& options = {});

}  // namespace tarnwick
