// Feeds arbitrary bytes to the GIF reader (see picture_fuzzer.h), and to the reader of its frames.
#include "fuzz/picture_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnwick::fuzzing::FuzzReader(data, size, tarnwick::PictureFileFormat::Gif, &tarnwick::DecodeGif);
  tarnwick::fuzzing::FuzzFrames(data, size, [](tarnwick::ByteSource& source, const tarnwick::PictureReadOptions& options) {
    return tarnwick::DecodeGifFrames(source, options);
  });
  return 0;
}
