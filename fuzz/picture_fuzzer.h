// The body of the PNG, JPEG and GIF fuzzers: decodes the input from memory with the reader's own
// entry and, where its signature picks that reader, as a file through ReadPictureFile; stops at
// once when the two differ. A picture that loads goes on through everything the window would run
// on it; a refusal must be one of the image layer's errors.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "fuzz/exercise.h"
#include "image/image_error.h"
#include "image/picture_file.h"

namespace tarnwick::fuzzing {

// A picture, or the text of the error that came instead.
struct Attempt {
  std::optional<TBitmap> picture;
  std::string error;
};

template <typename Read>
Attempt Try(Read&& read) {
  try {
    return {read(), {}};
  } catch (const EImageError& e) {
    return {std::nullopt, e.what()};
  }
}

// The input as a file, through /proc/self/fd: one memory file, rewritten for each input.
inline std::string AsFile(const std::uint8_t* data, std::size_t size) {
  static const int fd = [] {
    const int f = ::memfd_create("picture-fuzz", MFD_CLOEXEC);
    if (f < 0) std::abort();
    return f;
  }();
  if (::ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (w <= 0) std::abort();
    done += static_cast<std::size_t>(w);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

inline int FuzzReader(const std::uint8_t* data, std::size_t size, PictureFileFormat format,
                      TBitmap (*decode)(std::span<const std::uint8_t>, const PictureReadOptions&)) {
  // A small limit keeps every input fast: the real limit is tested elsewhere. The first byte picks
  // a background, so both compositing paths see other colours than white.
  PictureReadOptions options;
  options.maxPixelBytes = std::uint64_t{1} << 18;
  if (size > 0 && (data[0] & 1)) options.background = {static_cast<std::uint8_t>(data[size - 1]), 7, 200, 0};
  const std::span<const std::uint8_t> bytes(data, size);
  const Attempt fromBytes = Try([&] { return decode(bytes, options); });
  if (PictureFormatOf(bytes.first(std::min<std::size_t>(size, 8))) == format) {
    const Attempt fromFile = Try([&] { return ReadPictureFile(AsFile(data, size), options); });
    const bool same = fromBytes.picture ? fromFile.picture && SamePicture(*fromBytes.picture, *fromFile.picture)
                                        : !fromFile.picture && fromFile.error == fromBytes.error;
    if (!same) std::abort();
  }
  if (fromBytes.picture) Exercise(*fromBytes.picture);
  return 0;
}

}  // namespace tarnwick::fuzzing
