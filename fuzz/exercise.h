// What every reader's fuzzer shares: what the window would run on a picture that loads (the display
// decoding, every conversion that accepts it, the hex, C header, binary and BMP writers in every
// layout, these on a bounded crop), then what tarnwick-cli's options would run on it (fitting,
// dithering, the median cut, a layout), chosen from the input's bytes; how two pictures or errors
// are compared, the small size limit, and a memory file to read inputs through the reading the
// programs use.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bmp_format.h"
#include "codecs/bmp_io.h"
#include "convert/conversions.h"
#include "convert/fit.h"
#include "export/binary_file.h"
#include "export/c_header.h"
#include "export/display_layout.h"
#include "export/hex_file.h"
#include "picture/bitmap.h"
#include "picture/display_rows.h"
#include "picture/image_error.h"

namespace tarnwick::fuzzing {

// Everything two bitmaps hold: size, formats, palette, masks and every row byte.
inline bool SamePicture(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
      a.BitsPerPixel() != b.BitsPerPixel() || (a.Palette() == nullptr) != (b.Palette() == nullptr) ||
      (a.Palette() != nullptr && *a.Palette() != *b.Palette()) || a.Masks().red != b.Masks().red ||
      a.Masks().green != b.Masks().green || a.Masks().blue != b.Masks().blue) {
    return false;
  }
  for (int y = 0; a.Width() > 0 && y < a.Height(); ++y) {
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.Stride(), b.ScanLine(y))) return false;
  }
  return true;
}

// The readers' limit is tested at its real value elsewhere; here a small one keeps every input fast:
// a tiny file may claim a picture of hundreds of megabytes, which costs the sanitizers dearly and
// teaches the fuzzer nothing.
inline constexpr std::uint64_t kMaxFuzzPixelBytes = std::uint64_t{1} << 18;

// The conversions and writers run on at most this many pixels and rows of a loaded picture: every
// writer in every layout of every conversion costs so much a pixel and a row under the sanitizers
// that a 1 x 65535 picture took half a minute an input, while a corner of a large picture takes
// nearly every path the whole would. The readers and the display decoding still go through it all.
inline constexpr int kMaxExercisedPixels = 4096;
inline constexpr int kMaxExercisedRows = 256;

// The top left corner of a picture within those bounds: at most kMaxExercisedPixels pixels of a
// row, and as many rows as keep the corner within both. Same format, palette and masks; the
// picture itself when it is that small already.
inline TBitmap BoundedCrop(const TBitmap& picture) {
  const int width = std::min(picture.Width(), kMaxExercisedPixels);
  const int height = std::min({picture.Height(), kMaxExercisedRows, kMaxExercisedPixels / std::max(width, 1)});
  if (width == picture.Width() && height == picture.Height()) return picture;
  TBitmap crop = TBitmap::MakeForDecoding(width, height, picture.BitsPerPixel(), picture.PixelFormat(),
                                          picture.Palette() ? *picture.Palette() : TPaletteEntries{},
                                          picture.Masks());
  for (int y = 0; width > 0 && y < height; ++y) {
    std::uint8_t* row = crop.ScanLine(y);
    std::copy_n(picture.ScanLine(y), crop.Stride(), row);
    // The pixels right of the crop are its padding now, which holds 0.
    bmp::ClearPadding(static_cast<std::uint64_t>(width) * static_cast<unsigned>(crop.BitsPerPixel()), row, crop.Stride());
  }
  return crop;
}

// A picture, or the error that came instead.
struct Attempt {
  std::optional<TBitmap> picture;
  std::optional<ImageErrorKind> error;
  std::string text;
};

template <typename Read>
Attempt Try(Read&& read) {
  try {
    return {read(), std::nullopt, {}};
  } catch (const EImageError& e) {
    return {std::nullopt, e.kind(), e.what()};
  }
}

// Stops at once unless both gave the same picture or the same error.
inline void ExpectSame(const Attempt& a, const Attempt& b) {
  const bool same = a.picture ? b.picture && SamePicture(*a.picture, *b.picture) : !b.picture && a.text == b.text;
  if (!same) std::abort();
}

// The input as a file: one memory file, rewritten for each input. Returns its descriptor.
inline int AsMemoryFile(const std::uint8_t* data, std::size_t size) {
  static const int fd = [] {
    const int f = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (f < 0) std::abort();
    return f;
  }();
  if (::ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (w <= 0) std::abort();
    done += static_cast<std::size_t>(w);
  }
  return fd;
}

// The name the programs would open a descriptor's file by.
inline std::string PathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// One display layout of the picture, with one meaning of a 1 bit, as raw bytes and as a C header;
// nothing when the picture does not take the layout.
inline void ExerciseLayout(const TBitmap& picture, exporting::DisplayLayout layout, exporting::OneIs oneIs) {
  if (!exporting::HasHexLayout(picture.PixelFormat()) || exporting::LayoutProblem(layout, picture.PixelFormat())) return;
  const TBitmap chosen = exporting::WithOneAs(picture, oneIs);
  const exporting::LaidOutPicture laid(chosen, layout);
  if (exporting::FormatBinary(laid).size() != laid.DataBytes()) std::abort();
  if (chosen.Width() > 0 && chosen.Height() > 0) {
    exporting::CHeaderOptions options;
    options.layout = layout;
    options.paletteRgb565 = true;
    options.progmem = true;
    exporting::FormatCHeader(exporting::HexDataOf(chosen, "fuzz.bmp"), "fuzz", options);
  }
}

inline constexpr exporting::DisplayLayout kEveryLayout[] = {
    exporting::DisplayLayout::Rows,   exporting::DisplayLayout::RowsLsb,       exporting::DisplayLayout::Pages,
    exporting::DisplayLayout::Rgb565, exporting::DisplayLayout::Rgb565Swapped, exporting::DisplayLayout::Grey4,
    exporting::DisplayLayout::Grey8};
inline constexpr exporting::OneIs kEveryOneIs[] = {exporting::OneIs::Stored, exporting::OneIs::White,
                                                   exporting::OneIs::Black};

// Every display layout the picture takes, with either meaning of a 1 bit. A meaning that leaves
// the picture as it is (every picture but a 1 bpp one, and the meaning a 1 bpp picture has
// already) would only repeat the stored one: each writer costs a block of a megabyte, which the
// sanitizers map and poison anew every time.
inline void ExerciseLayouts(const TBitmap& picture) {
  if (!exporting::HasHexLayout(picture.PixelFormat())) return;
  for (const exporting::OneIs oneIs : kEveryOneIs) {
    if (oneIs != exporting::OneIs::Stored && SamePicture(exporting::WithOneAs(picture, oneIs), picture)) continue;
    for (const exporting::DisplayLayout layout : kEveryLayout) ExerciseLayout(picture, layout, oneIs);
  }
}

// Choices drawn from the input's bytes: their hash seeds a small generator (splitmix64), so that
// an input always runs the same options and every mutation of it may run others.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001B3u;  // FNV-1a
  }
  // A number from 0 to n - 1.
  std::uint32_t Below(std::uint64_t n) { return static_cast<std::uint32_t>(Next() % std::max<std::uint64_t>(n, 1)); }
  bool OneIn(std::uint64_t n) { return Below(n) == 0; }

 private:
  std::uint64_t Next() {
    std::uint64_t z = state_ += 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::uint64_t state_ = 0xCBF29CE484222325u;
};

// The resized sides are at most this many pixels each, and a side is left to follow the
// proportions only where the result stays within kMaxExercisedPixels: the resize of an input costs
// little however long and thin its picture.
inline constexpr int kMaxResizedSide = 64;

// Fitting steps for a picture: now and then a crop (sometimes one reaching past the picture, which
// must be refused), a rotation, a flip, a resize in any fit and filter on the background asked for
// (sometimes a colour of the picture's table, so that indexed padding keeps its format).
inline FitSteps ChooseFitSteps(Choices& choose, const TBitmap& picture) {
  FitSteps steps;
  int width = picture.Width();
  int height = picture.Height();
  if (choose.OneIn(2)) {
    CropArea crop;
    crop.width = 1 + static_cast<int>(choose.Below(static_cast<std::uint64_t>(width) + 1));
    crop.height = 1 + static_cast<int>(choose.Below(static_cast<std::uint64_t>(height) + 1));
    crop.x = static_cast<int>(choose.Below(static_cast<std::uint64_t>(width) + 2 - static_cast<std::uint64_t>(crop.width)));
    crop.y = static_cast<int>(choose.Below(static_cast<std::uint64_t>(height) + 2 - static_cast<std::uint64_t>(crop.height)));
    steps.crop = crop;
    width = crop.width;
    height = crop.height;
  }
  steps.rotate = 90 * static_cast<int>(choose.Below(4));
  if (steps.rotate % 180 != 0) std::swap(width, height);
  if (const std::uint32_t flip = choose.Below(3); flip != 0) steps.flip = flip == 1 ? Flip::Horizontal : Flip::Vertical;
  if (choose.OneIn(2)) {
    ResizeTo to{1 + static_cast<int>(choose.Below(kMaxResizedSide)), 1 + static_cast<int>(choose.Below(kMaxResizedSide))};
    // One side only, the other following the proportions, where that stays small.
    const std::uint32_t sides = choose.Below(3);
    const auto follows = [](std::int64_t a, std::int64_t b, std::int64_t c) { return c > 0 ? (2 * a * b + c) / (2 * c) : 0; };
    if (sides == 1 && follows(height, to.width, width) * to.width <= kMaxExercisedPixels) to.height = 0;
    if (sides == 2 && follows(width, to.height, height) * to.height <= kMaxExercisedPixels) to.width = 0;
    steps.resize = to;
    steps.fit = static_cast<FitMode>(choose.Below(3));
    steps.filter = choose.OneIn(2) ? ResizeFilter::Smooth : ResizeFilter::Nearest;
  }
  if (picture.Palette() != nullptr && !picture.Palette()->empty() && choose.OneIn(2)) {
    const tagPALETTEENTRY& e = (*picture.Palette())[choose.Below(picture.Palette()->size())];
    steps.background = {e.peRed, e.peGreen, e.peBlue};
  } else {
    steps.background = {static_cast<std::uint8_t>(choose.Below(256)), static_cast<std::uint8_t>(choose.Below(256)),
                        static_cast<std::uint8_t>(choose.Below(256))};
  }
  return steps;
}

// What tarnwick-cli's options run on a picture: the fitting steps, then the monochrome and the
// sixteen-colour conversions with a threshold, a grey rule, a dithering and a palette method, each
// result written as a hex data file and a BMP, and in one layout with one meaning of a 1 bit. The
// fitted picture must have the size asked for, and only a crop reaching past the picture (or a
// resize of one without pixels) may be refused, the conversions then taking the picture as it is.
// What follows the fitting sees a bounded crop of its result (a quarter turn may make a row of
// 4096 pixels 4096 rows).
inline void ExerciseOptions(const TBitmap& picture, Choices& choose) {
  const FitSteps steps = ChooseFitSteps(choose, picture);
  TBitmap fitted = picture;
  try {
    fitted = FitPicture(picture, steps);
    // The size asked for, or the crop's (or the picture's) turned with it.
    int width = steps.crop ? steps.crop->width : picture.Width();
    int height = steps.crop ? steps.crop->height : picture.Height();
    if (steps.rotate % 180 != 0) std::swap(width, height);
    if (steps.resize && steps.resize->width != 0 && steps.resize->height != 0) {
      width = steps.resize->width;
      height = steps.resize->height;
    }
    if ((!steps.resize || (steps.resize->width != 0 && steps.resize->height != 0)) &&
        (fitted.Width() != width || fitted.Height() != height)) {
      std::abort();
    }
  } catch (const EFitRefused&) {
    // Only a crop reaching past the picture or a resize of a picture without pixels is refused.
    const bool cropOutside = steps.crop && (steps.crop->x + steps.crop->width > picture.Width() ||
                                            steps.crop->y + steps.crop->height > picture.Height());
    if (!cropOutside && picture.Width() > 0 && picture.Height() > 0) std::abort();
  } catch (const std::invalid_argument&) {
    // a format fitting does not take
  }
  fitted = BoundedCrop(fitted);
  ConversionOptions mono;
  if (!choose.OneIn(3)) mono.threshold = static_cast<int>(choose.Below(256));
  mono.grey = choose.OneIn(2) ? GreyRule::Average : GreyRule::Luma;
  mono.dither = static_cast<Dither>(choose.Below(4));
  ConversionOptions sixteen;
  sixteen.dither = static_cast<Dither>(choose.Below(4));
  sixteen.palette = choose.OneIn(2) ? PaletteMethod::Frequent : PaletteMethod::MedianCut;
  for (const auto& [conversion, options] : {std::pair{Conversion::Monochrome, mono}, std::pair{Conversion::SixteenColors, sixteen}}) {
    TBitmap converted;
    try {
      converted = RunConversion(conversion, fitted, options);
    } catch (const std::invalid_argument&) {
      continue;  // a format this conversion does not take
    }
    if (converted.Width() != fitted.Width() || converted.Height() != fitted.Height()) std::abort();
    exporting::FormatHexFile(exporting::HexDataOf(converted, "fuzz.bmp"));
    EncodeBmp(converted);
    ExerciseLayout(converted, kEveryLayout[choose.Below(std::size(kEveryLayout))], kEveryOneIs[choose.Below(std::size(kEveryOneIs))]);
  }
  ExerciseLayout(fitted, kEveryLayout[choose.Below(std::size(kEveryLayout))], kEveryOneIs[choose.Below(std::size(kEveryOneIs))]);
}

// `choose` picks the options from the input's bytes.
inline void Exercise(const TBitmap& loaded, Choices& choose) {
  std::vector<std::uint32_t> row(static_cast<std::size_t>(loaded.Width()));
  for (int y = 0; y < loaded.Height(); ++y) RenderRowRgb32(loaded, y, row.data());

  const TBitmap original = BoundedCrop(loaded);
  const TPixelFormat format = original.PixelFormat();
  if (exporting::HasHexLayout(format)) {
    exporting::FormatHexFile(exporting::HexDataOf(original, "fuzz.bmp"));
  }
  for (Conversion c : {Conversion::Monochrome, Conversion::SixteenColors, Conversion::Copy, Conversion::Darken,
                       Conversion::Invert}) {
    TBitmap converted;
    try {
      converted = RunConversion(c, original);
    } catch (const std::invalid_argument&) {
      continue;  // a format this conversion does not take
    }
    exporting::FormatHexFile(exporting::HexDataOf(converted, "fuzz.bmp"));
    EncodeBmp(converted);
    // The copy is the original, whose layouts follow.
    if (!SamePicture(converted, original)) ExerciseLayouts(converted);
  }
  ExerciseLayouts(original);
  ExerciseOptions(original, choose);
}

}  // namespace tarnwick::fuzzing
