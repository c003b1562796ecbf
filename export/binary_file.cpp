#include "export/binary_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick::exporting {

namespace {

// `count` values of `Bytes` bytes each, the low byte first.
template <std::size_t Bytes>
std::uint8_t* PutLittleEndian(std::uint8_t* out, const std::uint32_t* values, std::size_t count) {
  // Written out byte by byte, so that the compiler makes one store of each value.
  for (std::size_t i = 0; i < count; ++i, out += Bytes) {
    const std::uint32_t v = values[i];
    out[0] = static_cast<std::uint8_t>(v);
    if constexpr (Bytes > 1) out[1] = static_cast<std::uint8_t>(v >> 8);
    if constexpr (Bytes > 2) {
      out[2] = static_cast<std::uint8_t>(v >> 16);
      out[3] = static_cast<std::uint8_t>(v >> 24);
    }
  }
  return out;
}

}  // namespace

void WriteBinary(Destination& out, const LaidOutPicture& picture) {
  out.Reserve(picture.DataBytes());
  const std::size_t valueBytes = picture.valueBytes();
  const std::size_t lineBytes = valueBytes * picture.valuesPerLine();
  // Lines are gathered into blocks of about 1 MiB: few system calls, whatever the line length.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::uint8_t> block(std::max(kBlock, lineBytes));
  std::size_t used = 0;
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < picture.lines(); ++i) {
    picture.Line(i, values);
    if (block.size() - used < lineBytes) {
      out.Write(block.data(), used);
      used = 0;
    }
    std::uint8_t* const at = block.data() + used;
    const std::uint8_t* const end = valueBytes == 4   ? PutLittleEndian<4>(at, values.data(), values.size())
                                    : valueBytes == 2 ? PutLittleEndian<2>(at, values.data(), values.size())
                                                      : PutLittleEndian<1>(at, values.data(), values.size());
    used = static_cast<std::size_t>(end - block.data());
  }
  out.Write(block.data(), used);
}

std::string FormatBinary(const LaidOutPicture& picture) {
  return WrittenToMemory([&picture](Destination& out) { WriteBinary(out, picture); });
}

}  // namespace tarnwick::exporting
