#include "export/binary_file.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick::exporting {

void WriteBinary(Destination& out, const LaidOutPicture& picture) {
  out.Reserve(picture.DataBytes());
  const std::size_t valueBytes = picture.valueBytes();
  std::vector<std::uint32_t> values;
  std::vector<std::uint8_t> bytes;
  // Lines are gathered into blocks of about 1 MiB: few system calls, whatever the line length.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  bytes.reserve(kBlock + valueBytes * picture.valuesPerLine());
  for (std::size_t i = 0; i < picture.lines(); ++i) {
    picture.Line(i, values);
    for (const std::uint32_t v : values) {
      for (std::size_t b = 0; b < valueBytes; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    }
    if (bytes.size() >= kBlock) {
      out.Write(bytes.data(), bytes.size());
      bytes.clear();
    }
  }
  out.Write(bytes.data(), bytes.size());
}

std::string FormatBinary(const LaidOutPicture& picture) {
  Destination bytes = Destination::Memory();
  WriteBinary(bytes, picture);
  bytes.Commit();
  return std::move(bytes.Bytes());
}

}  // namespace tarnwick::exporting
