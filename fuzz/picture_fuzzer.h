// The body of the PNG, JPEG and GIF fuzzers: decodes the input from memory with the reader's own
// entry and, where its signature picks that reader, as a file through ReadPictureFile; stops at
// once when the two differ. A picture that loads goes on through everything the window would run
// on it, and options of tarnwick-cli chosen from the input's bytes; a refusal must be one of the
// program's picture errors (EImageError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "codecs/picture_file.h"
#include "codecs/picture_frames.h"
#include "files/picture_input.h"
#include "fuzz/exercise.h"
#include "picture/image_error.h"

namespace tarnwick::fuzzing {

inline int FuzzReader(const std::uint8_t* data, std::size_t size, PictureFileFormat format,
                      TBitmap (*decode)(std::span<const std::uint8_t>, const PictureReadOptions&)) {
  // A small limit keeps every input fast: the real limit is tested elsewhere. The first byte picks
  // a background, so both compositing paths see other colours than white.
  PictureReadOptions options;
  options.maxPixelBytes = kMaxFuzzPixelBytes;
  if (size > 0 && (data[0] & 1)) options.background = {static_cast<std::uint8_t>(data[size - 1]), 7, 200, 0};
  const std::span<const std::uint8_t> bytes(data, size);
  const Attempt fromBytes = Try([&] { return decode(bytes, options); });
  if (PictureFormatOf(bytes) == format) {
    ExpectSame(fromBytes, Try([&] { return ReadPictureFile(PathOf(AsMemoryFile(data, size)), options); }));
  }
  if (fromBytes.picture) {
    Choices choose(data, size);
    Exercise(*fromBytes.picture, choose);
  }
  return 0;
}

// The same bytes as an animation (--frames all): every frame composed by `decode` (a ByteSource and
// the options in, PictureFrames out), which must load or be refused with one of the image layer's
// errors, and give frames of one size and format, each with its delay.
template <typename DecodeFrames>
void FuzzFrames(const std::uint8_t* data, std::size_t size, DecodeFrames&& decode) {
  PictureReadOptions options;
  options.maxPixelBytes = kMaxFuzzPixelBytes;
  MemorySource source(std::span<const std::uint8_t>(data, size));
  try {
    const PictureFrames frames = decode(source, options);
    if (frames.pictures.empty() || frames.pictures.size() != frames.delaysMs.size()) std::abort();
    const TBitmap& first = frames.pictures.front();
    for (const TBitmap& frame : frames.pictures) {
      if (frame.Width() != first.Width() || frame.Height() != first.Height() || frame.PixelFormat() != first.PixelFormat())
        std::abort();
    }
  } catch (const EImageError&) {
  }
}

}  // namespace tarnwick::fuzzing
