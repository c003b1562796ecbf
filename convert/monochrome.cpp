// The monochrome conversion: every pixel whose grey level (R + G + B) div 3 reaches the threshold
// becomes white, every other pixel black; or, on request, another grey level, another threshold,
// and dithering.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "convert/conversions.h"
#include "convert/error_diffusion.h"
#include "convert/new_bitmap.h"

namespace tarnwick {

namespace {

// (R + G + B) div 3 >= t exactly when R + G + B >= 3t: the division is not needed.
constexpr int kThreshold24 = 128;
constexpr int kThreshold4 = 200;
// Dithering spreads the error against black 0 and white 255, whose midpoint keeps the mean grey:
// a dithered 4 bpp picture is compared with it too, not with the stricter plain 4 bpp threshold.
constexpr int kDitherThreshold = 128;

template <GreyRule kRule>
int GreyOf(int red, int green, int blue) {
  if constexpr (kRule == GreyRule::Average) {
    return (red + green + blue) / 3;
  } else {
    return (299 * red + 587 * green + 114 * blue + 500) / 1000;
  }
}

int GreyOf(GreyRule rule, int red, int green, int blue) {
  return rule == GreyRule::Average ? GreyOf<GreyRule::Average>(red, green, blue)
                                   : GreyOf<GreyRule::Luma>(red, green, blue);
}

// Packs one bit per pixel, the leftmost in the high bit; bits past the last pixel stay 0.
template <typename IsWhite>
void PackRow(pByteArray out, int width, IsWhite isWhite) {
  const int whole = width / 8;
  for (int i = 0; i < whole; ++i) {
    unsigned byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = byte << 1 | (isWhite(i * 8 + bit) ? 1u : 0u);
    out[i] = static_cast<std::uint8_t>(byte);
  }
  if (width % 8 != 0) {
    unsigned byte = 0;
    for (int x = whole * 8; x < width; ++x) byte |= (isWhite(x) ? 0x80u : 0u) >> (x % 8);
    out[whole] = static_cast<std::uint8_t>(byte);
  }
}

// The grey levels of a picture's pixels, row by row: BeginRow(y), then Grey(x).
template <GreyRule kRule>
class TrueColourGreys {
 public:
  explicit TrueColourGreys(const TBitmap& picture) : picture_(picture) {}
  void BeginRow(int y) { row_ = picture_.ScanLine(y); }
  int Grey(int x) const {
    const std::uint8_t* p = row_ + 3 * static_cast<std::ptrdiff_t>(x);
    return GreyOf<kRule>(p[2], p[1], p[0]);
  }

 private:
  const TBitmap& picture_;
  const std::uint8_t* row_ = nullptr;
};

// A 4 bpp pixel's grey level is its palette colour's. A record not filled by the palette stays
// (0, 0, 0), so an index at or past the end of a short palette reads as black.
class PaletteGreys {
 public:
  PaletteGreys(const TBitmap& picture, GreyRule rule) : picture_(picture) {
    TMaxLogPalette LogicalPalette4bpp{};
    GetPaletteEntries(picture.Palette(), 0, 255, LogicalPalette4bpp.palPalEntry.data());
    for (std::size_t i = 0; i < greys_.size(); ++i) {
      const tagPALETTEENTRY& e = LogicalPalette4bpp.palPalEntry[i];
      greys_[i] = GreyOf(rule, e.peRed, e.peGreen, e.peBlue);
    }
  }
  void BeginRow(int y) { row_ = picture_.ScanLine(y); }
  int Grey(int x) const { return greys_[(x % 2 == 0) ? row_[x / 2] >> 4 : row_[x / 2] & 0x0F]; }
  int GreyOfIndex(std::size_t index) const { return greys_[index]; }

 private:
  const TBitmap& picture_;
  std::array<int, 16> greys_{};
  const std::uint8_t* row_ = nullptr;
};

// White from the threshold, with the grey level as it is.
template <typename Greys>
void Threshold(Greys greys, TBitmap& result, int threshold) {
  for (int y = 0; y < result.Height(); ++y) {
    greys.BeginRow(y);
    PackRow(result.ScanLine(y), result.Width(), [&greys, threshold](int x) { return greys.Grey(x) >= threshold; });
  }
}

// Ordered dithering: white where 128 g >= 128 threshold + (2 BayerLevel - 63) 255, that is where
// the grey level reaches the threshold moved by -125.5 to +125.5 levels; grey 0 stays black and
// grey 255 white whatever the threshold.
template <typename Greys>
void OrderedDither(Greys greys, TBitmap& result, int threshold) {
  for (int y = 0; y < result.Height(); ++y) {
    std::array<int, 8> limit;
    for (int x = 0; x < 8; ++x) limit[x] = 128 * threshold + (2 * BayerLevel(x, y) - 63) * 255;
    greys.BeginRow(y);
    PackRow(result.ScanLine(y), result.Width(), [&greys, &limit](int x) {
      const int g = greys.Grey(x);
      return g == 255 || (g != 0 && 128 * g >= limit[x & 7]);
    });
  }
}

// Error diffusion on the grey level against black 0 and white 255, a row of grey levels at a time.
template <typename Greys>
void DiffuseGreys(Greys greys, TBitmap& result, Dither kind, int threshold) {
  const int width = result.Width();
  ErrorDiffusion<1> diffusion(kind, width);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> white(static_cast<std::size_t>(width));
  const auto quantise = [threshold](const int* v, int* e) {
    const bool isWhite = v[0] >= threshold;
    e[0] = isWhite ? v[0] - 255 : v[0];
    return isWhite;
  };
  for (int y = 0; y < result.Height(); ++y) {
    greys.BeginRow(y);
    for (int x = 0; x < width; ++x) grey[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(greys.Grey(x));
    diffusion.Row(grey.data(), white.data(), quantise);
    PackRow(result.ScanLine(y), width, [&white](int x) { return white[static_cast<std::size_t>(x)] != 0; });
  }
}

// Any choice but the plain threshold of the average grey level.
template <typename Greys>
void ConvertGreys(Greys greys, TBitmap& result, const ConversionOptions& options) {
  switch (options.dither) {
    case Dither::None: return Threshold(greys, result, *options.threshold);
    case Dither::Ordered: return OrderedDither(greys, result, options.threshold.value_or(kDitherThreshold));
    case Dither::FloydSteinberg:
    case Dither::Atkinson: return DiffuseGreys(greys, result, options.dither, options.threshold.value_or(kDitherThreshold));
  }
}

}  // namespace

TBitmap ConvertToMonochrome(const TBitmap& original, const ConversionOptions& options) {
  if (options.palette != PaletteMethod::Frequent) {
    throw std::invalid_argument("the monochrome conversion takes no palette method");
  }
  if (options.threshold && (*options.threshold < 0 || *options.threshold > 255)) {
    throw std::invalid_argument("the threshold is a grey level from 0 to 255");
  }
  const TPixelFormat format = original.PixelFormat();
  const int width = original.Width();
  const int height = original.Height();
  // The result keeps the default 2-colour palette, which holds black as index 0 and white as 1:
  // storing black or white through the canvas comes down to writing the bit.
  TBitmap result = NewWhiteBitmap(pf1bit, width, height);
  const bool plain = options.grey == GreyRule::Average && options.dither == Dither::None;

  if (format == pf24bit && original.BitsPerPixel() == 24) {
    if (!plain) {
      ConversionOptions chosen = options;
      if (!chosen.threshold && chosen.dither == Dither::None) chosen.threshold = kThreshold24;
      if (options.grey == GreyRule::Luma) {
        ConvertGreys(TrueColourGreys<GreyRule::Luma>(original), result, chosen);
      } else {
        ConvertGreys(TrueColourGreys<GreyRule::Average>(original), result, chosen);
      }
      return result;
    }
    const int threshold = options.threshold.value_or(kThreshold24);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = original.ScanLine(y);
      PackRow(result.ScanLine(y), width, [in, threshold](int x) {
        const std::uint8_t* p = in + 3 * static_cast<std::ptrdiff_t>(x);
        return p[0] + p[1] + p[2] >= 3 * threshold;
      });
    }
    return result;
  }

  if (format == pf4bit && original.BitsPerPixel() == 4) {
    // The picture's own colours, their grey levels by the rule chosen.
    const PaletteGreys greys(original, options.grey);
    if (options.dither != Dither::None) {
      ConvertGreys(greys, result, options);
      return result;
    }
    const int threshold = options.threshold.value_or(kThreshold4);
    std::array<bool, 16> white{};
    for (std::size_t i = 0; i < white.size(); ++i) white[i] = greys.GreyOfIndex(i) >= threshold;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = original.ScanLine(y);
      PackRow(result.ScanLine(y), width, [in, &white](int x) {
        const std::uint8_t myOctet = (x % 2 == 0) ? in[x / 2] >> 4 : in[x / 2] & 0x0F;
        return white[myOctet];
      });
    }
    return result;
  }

  throw std::invalid_argument("ConvertToMonochrome needs a 24 bpp or 4 bpp picture");
}

}  // namespace tarnwick
