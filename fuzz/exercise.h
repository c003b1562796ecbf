// What every reader's fuzzer runs on a picture that loads, and how it compares two pictures: what the window would run on it (the
// display decoding, every conversion that accepts it, the hex, C header, binary and BMP writers in
// every layout); and a memory file to read inputs through the reading the programs use.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "app/display_rows.h"
#include "convert/conversions.h"
#include "export/binary_file.h"
#include "export/c_header.h"
#include "export/display_layout.h"
#include "export/hex_file.h"
#include "image/bitmap.h"
#include "image/bmp_io.h"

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

// Every display layout the picture takes, as raw bytes and as a C header, with either meaning of
// a 1 bit.
inline void ExerciseLayouts(const TBitmap& picture) {
  if (!exporting::HasHexLayout(picture.PixelFormat())) return;
  for (const exporting::OneIs oneIs : {exporting::OneIs::Stored, exporting::OneIs::White, exporting::OneIs::Black}) {
    const TBitmap chosen = exporting::WithOneAs(picture, oneIs);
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

inline void Exercise(const TBitmap& original) {
  std::vector<std::uint32_t> row(static_cast<std::size_t>(original.Width()));
  for (int y = 0; y < original.Height(); ++y) RenderRowRgb32(original, y, row.data());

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
    ExerciseLayouts(converted);
  }
  ExerciseLayouts(original);
}

}  // namespace tarnwick::fuzzing
