// What every reader's fuzzer shares: what the window would run on a picture that loads (the display
// decoding, every conversion that accepts it, the hex, C header, binary and BMP writers in every
// layout, these on a bounded crop), how two pictures or errors are compared, the small size limit,
// and a memory file to read inputs through the reading the programs use.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/bmp_format.h"
#include "codecs/bmp_io.h"
#include "convert/conversions.h"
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

// Every display layout the picture takes, as raw bytes and as a C header, with either meaning of
// a 1 bit. A meaning that leaves the picture as it is (every picture but a 1 bpp one, and the
// meaning a 1 bpp picture has already) would only repeat the stored one: each writer costs a
// block of a megabyte, which the sanitizers map and poison anew every time.
inline void ExerciseLayouts(const TBitmap& picture) {
  if (!exporting::HasHexLayout(picture.PixelFormat())) return;
  for (const exporting::OneIs oneIs : {exporting::OneIs::Stored, exporting::OneIs::White, exporting::OneIs::Black}) {
    const TBitmap chosen = exporting::WithOneAs(picture, oneIs);
    if (oneIs != exporting::OneIs::Stored && SamePicture(chosen, picture)) continue;
    for (const auto layout : {exporting::DisplayLayout::Rows, exporting::DisplayLayout::RowsLsb,
                              exporting::DisplayLayout::Pages, exporting::DisplayLayout::Rgb565,
                              exporting::DisplayLayout::Rgb565Swapped, exporting::DisplayLayout::Grey4}) {
      if (exporting::LayoutProblem(layout, chosen.PixelFormat())) continue;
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
  }
}

inline void Exercise(const TBitmap& loaded) {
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
}

}  // namespace tarnwick::fuzzing
