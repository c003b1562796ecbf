// The raw bytes of a layout, for SPI flash, SD cards and file systems. Qt-free.
#pragma once

#include <span>
#include <string>

#include "codecs/byte_sink.h"
#include "export/display_layout.h"

namespace tarnwick::exporting {

// Writes the values of `picture`, line by line, each 16- or 32-bit value little-endian: the bytes
// a little-endian controller holds for the C array of the same layout (the 24 bpp word 0xBBGGRRFF
// as FF RR GG BB). Nothing else: the file's size is exactly the data. Announces its size first;
// the caller commits `out`. Throws what reading the picture's rows throws (EImageError(StreamRead)
// for a file's) and what `out` throws (a file: EImageError, "Cannot write file
// "<name>". <reason>").
void WriteBinary(ByteSink& out, const LaidOutPicture& picture);

// The frames of an animation one after another, each as WriteBinary writes it: frame i starts at
// byte i x its size. Announces the whole size first; throws as WriteBinary does.
void WriteBinaryFrames(ByteSink& out, std::span<const LaidOutPicture> frames);

// The bytes WriteBinary writes, as a value.
std::string FormatBinary(const LaidOutPicture& picture);

}  // namespace tarnwick::exporting
