#include "export/binary_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tarnwick::exporting {

namespace {

void WriteLines(ByteSink& out, const LaidOutPicture& picture) {
  const std::size_t lineBytes = picture.lineBytes();
  // Lines are laid out straight into blocks of about 1 MiB: few system calls, whatever the line
  // length. The block needs no clearing: only the bytes laid out into it are written.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::size_t size = std::max(kBlock, lineBytes);
  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
  std::size_t used = 0;
  LaidOutPicture::Lines lines = picture.Read();
  for (std::size_t i = 0; i < picture.lines(); ++i) {
    if (size - used < lineBytes) {
      out.Write(block.get(), used);
      used = 0;
    }
    lines.LineBytes(i, block.get() + used);
    used += lineBytes;
  }
  out.Write(block.get(), used);
}

}  // namespace

void WriteBinary(ByteSink& out, const LaidOutPicture& picture) {
  out.Reserve(picture.DataBytes());
  WriteLines(out, picture);
}

void WriteBinaryFrames(ByteSink& out, std::span<const LaidOutPicture> frames) {
  std::uint64_t size = 0;
  for (const LaidOutPicture& frame : frames) size += frame.DataBytes();
  out.Reserve(size);
  for (const LaidOutPicture& frame : frames) WriteLines(out, frame);
}

std::string FormatBinary(const LaidOutPicture& picture) {
  return WrittenToString([&picture](ByteSink& out) { WriteBinary(out, picture); });
}

}  // namespace tarnwick::exporting
