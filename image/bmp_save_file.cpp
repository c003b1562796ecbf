// TBitmap::SaveToFile: the BMP writer on files. EmitBmp hands the rows straight from the bitmap to
// writev, so the bytes are those of EncodeBmp without a copy of the file; FileOutput puts the file
// in the target's place only once it is complete.
#include <cstdint>
#include <span>

#include "image/bitmap.h"
#include "image/bmp_format.h"
#include "image/bmp_io.h"
#include "image/file_output.h"

namespace tarnwick {

void TBitmap::SaveToFile(const std::filesystem::path& path) const {
  FileOutput file(path);
  file.Reserve(bmp::EncodeHeaders(*this).size() + std::uint64_t{Stride()} * static_cast<std::uint64_t>(Height()));
  EmitBmp(*this, [&file](std::span<iovec> pieces) { WriteAllPieces(file.fd(), file.name(), pieces); });
  file.Commit();
}

}  // namespace tarnwick
