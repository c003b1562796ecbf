// The probe: the format by signature, then its reader's first step.
#include "codecs/picture_probe.h"

#include <utility>

#include "codecs/picture_decode.h"

namespace tarnwick {

namespace picture {

// Any depth but 1 and 4 becomes pf24bit. An indexed PNG with too many colours for 4 bpp still
// arrives with its palette filled; it is dropped here because the decoded 24 bpp picture has none.
void SetDepth(PictureProbe& probe, unsigned bitsPerPixel, TPaletteEntries palette) {
  probe.pixelFormat = bitsPerPixel == 1 ? pf1bit : bitsPerPixel == 4 ? pf4bit : pf24bit;
  probe.bitsPerPixel = static_cast<int>(bitsPerPixel);
  if (probe.pixelFormat == pf24bit) palette.clear();
  probe.palette = std::move(palette);
}

}  // namespace picture

PictureProbe ProbePicture(ByteSource& source, const PictureReadOptions& options) {
  const PictureFileFormat found = PictureFormatOf(source);
  switch (found) {
    case PictureFileFormat::Png: return picture::ProbePng(source, options);
    case PictureFileFormat::Jpeg: return picture::ProbeJpeg(source, options);
    case PictureFileFormat::Gif: return picture::ProbeGif(source, options);
    case PictureFileFormat::Bmp: break;
  }
  // Also reached by files with no known signature, even empty ones, so their error is the BMP
  // reader's.
  return picture::ProbeBmp(source, options.maxPixelBytes);
}

}  // namespace tarnwick
