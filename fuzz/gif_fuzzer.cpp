// Feeds arbitrary bytes to the GIF reader (see picture_fuzzer.h).
// The same bytes as an animation too: every frame composed (--frames all), which must load or be
// refused with one of the image layer's errors, and give frames of one size and format, each with
// its delay.
#include <cstdlib>

#include "codecs/picture_frames.h"
#include "fuzz/picture_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnwick::fuzzing::FuzzReader(data, size, tarnwick::PictureFileFormat::Gif, &tarnwick::DecodeGif);
  tarnwick::PictureReadOptions options;
  options.maxPixelBytes = tarnwick::fuzzing::kMaxFuzzPixelBytes;
  try {
    const tarnwick::PictureFrames frames = tarnwick::DecodeGifFrames(std::span(data, size), options);
    if (frames.pictures.empty() || frames.pictures.size() != frames.delaysMs.size()) std::abort();
    for (const tarnwick::TBitmap& frame : frames.pictures) {
      const tarnwick::TBitmap& first = frames.pictures.front();
      if (frame.Width() != first.Width() || frame.Height() != first.Height() || frame.PixelFormat() != first.PixelFormat())
        std::abort();
    }
  } catch (const tarnwick::EImageError&) {
  }
  return 0;
}
