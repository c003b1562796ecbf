// The monochrome conversion: every pixel whose grey level (R + G + B) div 3 reaches the threshold
// becomes white, every other pixel black; or, on request, another grey level, another threshold,
// and dithering.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "convert/bands.h"
#include "convert/conversions.h"
#include "convert/error_diffusion.h"
#include "convert/new_bitmap.h"
#include "picture/grey_level.h"
#include "picture/packed_pixels.h"
#include "picture/simd.h"

#if defined(TARNWICK_SSE2_PATHS)
#include <tmmintrin.h>
#endif

namespace tarnwick {

namespace {

// (R + G + B) div 3 >= t exactly when R + G + B >= 3t: the division is not needed.
constexpr int kThreshold24 = 128;
constexpr int kThreshold4 = 200;
// Dithering spreads the error against black 0 and white 255, whose midpoint keeps the mean grey:
// a dithered 4 bpp picture is compared with it too, not with the stricter plain 4 bpp threshold.
constexpr int kDitherThreshold = 128;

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

// Whether a 24 bpp pixel (its bytes blue, green, red) is white: its grey level by the rule reaches
// the threshold, worked in whole numbers without the division.
template <GreyRule kRule>
bool TrueColourWhite(const std::uint8_t* p, int threshold) {
  if constexpr (kRule == GreyRule::Average) {
    return p[0] + p[1] + p[2] >= 3 * threshold;
  } else {
    return 114 * p[0] + 587 * p[1] + 299 * p[2] + 500 >= 1000 * threshold;
  }
}

// One 24 bpp row thresholded into a 1 bpp row, one pixel at a time.
template <GreyRule kRule>
void ThresholdRow24(const std::uint8_t* in, pByteArray out, int width, int threshold) {
  PackRow(out, width, [in, threshold](int x) { return TrueColourWhite<kRule>(in + 3 * static_cast<std::ptrdiff_t>(x), threshold); });
}

#if defined(TARNWICK_SSE2_PATHS) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARNWICK_SSSE3_THRESHOLD 1
// The byte shuffles that part sixteen pixels' 48 bytes into one vector of each channel, in lanes
// ordered pixels 7 .. 0 then 15 .. 8, so that the byte mask of the comparisons is the two result
// bytes, leftmost pixel highest. Shuffle 3 channel + part picks the channel's bytes that lie in
// part `part` of the 48 and zeroes the other lanes.
constexpr std::array<std::array<std::uint8_t, 16>, 9> kChannelShuffles = [] {
  std::array<std::array<std::uint8_t, 16>, 9> shuffles{};
  for (int channel = 0; channel < 3; ++channel) {
    for (int part = 0; part < 3; ++part) {
      for (int lane = 0; lane < 16; ++lane) {
        const int pixel = lane < 8 ? 7 - lane : 23 - lane;
        const int byte = 3 * pixel + channel;
        shuffles[static_cast<std::size_t>(3 * channel + part)][static_cast<std::size_t>(lane)] =
            static_cast<std::uint8_t>(byte / 16 == part ? byte % 16 : 0x80);
      }
    }
  }
  return shuffles;
}();

// The same where the processor has SSSE3's byte shuffle (x86-64 only promises SSE2): sixteen
// pixels at a time, parted into their channels, their sums or lumas compared in 16 or 32 bits.
template <GreyRule kRule>
__attribute__((target("ssse3"))) void ThresholdRowSsse3(const std::uint8_t* in, pByteArray out, int width, int threshold) {
  const auto shuffle = [](std::size_t s) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kChannelShuffles[s].data()));
  };
  const __m128i s0 = shuffle(0), s1 = shuffle(1), s2 = shuffle(2), s3 = shuffle(3), s4 = shuffle(4), s5 = shuffle(5),
                s6 = shuffle(6), s7 = shuffle(7), s8 = shuffle(8);
  // The sum of a pixel's bytes, or its luma without the rounding, is greater than the limit
  // exactly when the pixel is white.
  const __m128i limit = kRule == GreyRule::Average ? _mm_set1_epi16(static_cast<short>(3 * threshold - 1))
                                                   : _mm_set1_epi32(1000 * threshold - 501);
  const __m128i blueGreen = _mm_set1_epi32(114 | 587 << 16);  // weights of (blue, green) lane pairs
  const __m128i red = _mm_set1_epi32(299);                    // of (red, 0)
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* p = in + 3 * static_cast<std::ptrdiff_t>(x);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i blue = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, s0), _mm_shuffle_epi8(b, s1)), _mm_shuffle_epi8(c, s2));
    const __m128i green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, s3), _mm_shuffle_epi8(b, s4)), _mm_shuffle_epi8(c, s5));
    const __m128i reds = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, s6), _mm_shuffle_epi8(b, s7)), _mm_shuffle_epi8(c, s8));
    __m128i white;
    if constexpr (kRule == GreyRule::Average) {
      const __m128i low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(blue, zero), _mm_unpacklo_epi8(green, zero)),
                                        _mm_unpacklo_epi8(reds, zero));
      const __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(blue, zero), _mm_unpackhi_epi8(green, zero)),
                                         _mm_unpackhi_epi8(reds, zero));
      white = _mm_packs_epi16(_mm_cmpgt_epi16(low, limit), _mm_cmpgt_epi16(high, limit));
    } else {
      // Four pixels' lumas in 32 bits from (blue, green) and (red, 0) lane pairs.
      const auto lumas = [&](__m128i pairs, __m128i redWords) {
        return _mm_cmpgt_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, blueGreen), _mm_madd_epi16(redWords, red)), limit);
      };
      const __m128i pairsLow = _mm_unpacklo_epi8(blue, green);
      const __m128i pairsHigh = _mm_unpackhi_epi8(blue, green);
      const __m128i redLow = _mm_unpacklo_epi8(reds, zero);
      const __m128i redHigh = _mm_unpackhi_epi8(reds, zero);
      const __m128i low = _mm_packs_epi32(lumas(_mm_unpacklo_epi8(pairsLow, zero), _mm_unpacklo_epi16(redLow, zero)),
                                          lumas(_mm_unpackhi_epi8(pairsLow, zero), _mm_unpackhi_epi16(redLow, zero)));
      const __m128i high = _mm_packs_epi32(lumas(_mm_unpacklo_epi8(pairsHigh, zero), _mm_unpacklo_epi16(redHigh, zero)),
                                           lumas(_mm_unpackhi_epi8(pairsHigh, zero), _mm_unpackhi_epi16(redHigh, zero)));
      white = _mm_packs_epi16(low, high);
    }
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(white));
    out[x / 8] = static_cast<std::uint8_t>(mask);
    out[x / 8 + 1] = static_cast<std::uint8_t>(mask >> 8);
  }
  // x is a multiple of 16 here: the rest starts a byte of its own.
  ThresholdRow24<kRule>(in + 3 * static_cast<std::ptrdiff_t>(x), out + x / 8, width - x, threshold);
}
#endif

// The threshold of a 24 bpp picture, its rows split into bands worked side by side.
template <GreyRule kRule>
void Threshold24(const PixelRows& original, TBitmap& result, int threshold) {
  const int width = result.Width();
  auto row = &ThresholdRow24<kRule>;
#if defined(TARNWICK_SSSE3_THRESHOLD)
  if (__builtin_cpu_supports("ssse3")) row = &ThresholdRowSsse3<kRule>;
#endif
  ForEachRowInBands(original, result,
                    [&](int, const std::uint8_t* in, std::uint8_t* out) { row(in, out, width, threshold); });
}

// The grey levels of a picture's pixels, row by row: BeginRow(y), then Grey(x).
template <GreyRule kRule>
class TrueColourGreys {
 public:
  explicit TrueColourGreys(const PixelRows& picture) : rows_(picture.Read(0, picture.Height())) {}
  void BeginRow(int y) { row_ = rows_.Row(y); }
  int Grey(int x) const {
    const std::uint8_t* p = row_ + 3 * static_cast<std::ptrdiff_t>(x);
    return GreyOf<kRule>(p[2], p[1], p[0]);
  }

 private:
  PixelRows::Reader rows_;
  const std::uint8_t* row_ = nullptr;
};

// A 4 bpp pixel's grey level is its palette colour's; an index at or past the end of a short
// palette reads as black.
class PaletteGreys {
 public:
  PaletteGreys(const PixelRows& picture, GreyRule rule) : rows_(picture.Read(0, picture.Height())) {
    const TPaletteEntries colours = IndexColours(picture.Palette(), greys_.size());
    for (std::size_t i = 0; i < greys_.size(); ++i) {
      const tagPALETTEENTRY& e = colours[i];
      greys_[i] = GreyOf(rule, e.peRed, e.peGreen, e.peBlue);
    }
  }
  void BeginRow(int y) { row_ = rows_.Row(y); }
  int Grey(int x) const { return greys_[PackedPixel(row_, static_cast<std::size_t>(x), 4)]; }

 private:
  PixelRows::Reader rows_;
  std::array<int, 16> greys_{};
  const std::uint8_t* row_ = nullptr;
};

// Ordered dithering: white where 128 g >= 128 threshold + (2 BayerLevel - 63) 255, that is where
// the grey level reaches the threshold moved by -125.5 to +125.5 levels; grey 0 stays black and
// grey 255 white whatever the threshold.
template <typename Greys>
void OrderedDither(Greys& greys, TBitmap& result, int threshold) {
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

// Error diffusion on the grey level against black 0 and white 255, two rows of grey levels at a time.
template <typename Greys>
void DiffuseGreys(Greys& greys, TBitmap& result, Dither kind, int threshold) {
  const int width = result.Width();
  ErrorDiffusion<1> diffusion(kind, width);
  // Two rows of grey levels, row y in grey[y % 2]: the two rows worked together.
  std::array<std::vector<std::uint8_t>, 2> grey;
  for (std::vector<std::uint8_t>& row : grey) row.resize(static_cast<std::size_t>(width));
  const auto rowIn = [&](int y) {
    greys.BeginRow(y);
    std::vector<std::uint8_t>& row = grey[static_cast<std::size_t>(y % 2)];
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(greys.Grey(x));
    return row.data();
  };
  const auto quantise = [threshold](const int* v, int* e) {
    const bool isWhite = v[0] >= threshold;
    e[0] = isWhite ? v[0] - 255 : v[0];
    return isWhite;
  };
  diffusion.AllRows(result.Height(), rowIn, quantise, [&](int y, const std::uint8_t* white) {
    PackRow(result.ScanLine(y), width, [white](int x) { return white[x] != 0; });
  });
}

// The dithered conversions; the plain threshold has loops of its own.
template <typename Greys>
void ConvertGreys(Greys&& greys, TBitmap& result, const ConversionOptions& options) {
  switch (options.dither) {
    case Dither::None: throw std::invalid_argument("not a dithering");
    case Dither::Ordered: return OrderedDither(greys, result, options.threshold.value_or(kDitherThreshold));
    case Dither::FloydSteinberg:
    case Dither::Atkinson: return DiffuseGreys(greys, result, options.dither, options.threshold.value_or(kDitherThreshold));
  }
}

void CheckMonochromeOptions(const ConversionOptions& options) {
  if (options.palette != PaletteMethod::Frequent) {
    throw std::invalid_argument("the monochrome conversion takes no palette method");
  }
  if (options.threshold && (*options.threshold < 0 || *options.threshold > 255)) {
    throw std::invalid_argument("the threshold is a grey level from 0 to 255");
  }
}

// A 4 bpp picture: the grey levels of its own colours, by the rule chosen.
TBitmap Monochrome4(const PixelRows& original, const ConversionOptions& options) {
  const int width = original.Width();
  const int height = original.Height();
  TBitmap result = NewWhiteBitmap(pf1bit, width, height);
  PaletteGreys greys(original, options.grey);
  if (options.dither != Dither::None) {
    ConvertGreys(greys, result, options);
    return result;
  }
  const int threshold = options.threshold.value_or(kThreshold4);
  for (int y = 0; y < height; ++y) {
    greys.BeginRow(y);
    PackRow(result.ScanLine(y), width, [&greys, threshold](int x) { return greys.Grey(x) >= threshold; });
  }
  return result;
}

}  // namespace

TBitmap ConvertToMonochrome(const PixelRows& original, const ConversionOptions& options) {
  CheckMonochromeOptions(options);
  const std::optional<Depth> depth = HeldDepth(original);
  if (depth == Depth::Four) return Monochrome4(original, options);
  if (depth != Depth::TwentyFour) {
    throw std::invalid_argument("ConvertToMonochrome needs a 24 bpp or 4 bpp picture");
  }
  // The result keeps the default 2-colour palette, which holds black as index 0 and white as 1:
  // storing black or white through the canvas comes down to writing the bit.
  TBitmap result = NewWhiteBitmap(pf1bit, original.Width(), original.Height());
  if (options.dither == Dither::None) {
    const int threshold = options.threshold.value_or(kThreshold24);
    if (options.grey == GreyRule::Luma) {
      Threshold24<GreyRule::Luma>(original, result, threshold);
    } else {
      Threshold24<GreyRule::Average>(original, result, threshold);
    }
  } else if (options.grey == GreyRule::Luma) {
    ConvertGreys(TrueColourGreys<GreyRule::Luma>(original), result, options);
  } else {
    ConvertGreys(TrueColourGreys<GreyRule::Average>(original), result, options);
  }
  return result;
}

}  // namespace tarnwick
