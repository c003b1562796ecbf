// Feeds arbitrary bytes to the PNG reader (see picture_fuzzer.h).
#include "fuzz/picture_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnwick::fuzzing::FuzzReader(data, size, tarnwick::PictureFileFormat::Png, &tarnwick::DecodePng);
}
