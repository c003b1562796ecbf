// What the PNG, JPEG and GIF readers share.
#include "codecs/picture_decode.h"

#include <optional>
#include <utility>

namespace tarnwick::picture {

// Refuses pictures whose rows would go past the byte limit or whose size does not fit 64 bits, and
// makes the blank bitmap that decoded rows are written into.
void CheckPixelBytes(std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel,
                     const PictureReadOptions& options) {
  const std::optional<std::uint64_t> bytes = PixelBytes(width, height, bitsPerPixel);
  if (!bytes) throw EImageError::TooLarge();
  CheckBytes(*bytes, options);
}

TBitmap NewPicture(int width, int height, unsigned bitsPerPixel, TPaletteEntries palette) {
  // Any depth but 1 and 4 ends as pf24bit, whose pixels hold their colours themselves, so a
  // palette is dropped.
  const TPixelFormat format = bitsPerPixel == 1 ? pf1bit : bitsPerPixel == 4 ? pf4bit : pf24bit;
  if (format == pf24bit) palette.clear();
  return TBitmap::MakeForDecoding(width, height, static_cast<int>(bitsPerPixel), format, std::move(palette), {});
}

}  // namespace tarnwick::picture
