// Feeds arbitrary bytes to the PNG reader (see picture_fuzzer.h), and an animated PNG's to the
// reader of its frames.
#include "fuzz/picture_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnwick::fuzzing::FuzzReader(data, size, tarnwick::PictureFileFormat::Png, &tarnwick::DecodePng);
  tarnwick::fuzzing::FuzzFrames(data, size, [](tarnwick::ByteSource& source, const tarnwick::PictureReadOptions& options) {
    if (!tarnwick::IsAnimatedPng(source)) return tarnwick::PictureFrames{{tarnwick::TBitmap()}, {0}};
    return tarnwick::DecodeApngFrames(source, options);
  });
  return 0;
}
