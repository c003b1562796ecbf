// Files for tests and benchmarks, written as every save writes them: through a Destination that replaces
// the path once complete.
#pragma once

#include <filesystem>

#include "codecs/bmp_io.h"
#include "files/destination.h"

namespace tarnwick::testing {

template <typename Writer>
void WriteThrough(const std::filesystem::path& path, Writer&& write) {
  Destination out = Destination::File(path);
  write(out);
  out.Commit();
}

inline void SaveBmp(const TBitmap& picture, const std::filesystem::path& path) {
  WriteThrough(path, [&picture](Destination& out) { WriteBmp(out, picture); });
}

}  // namespace tarnwick::testing
