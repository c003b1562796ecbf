/*
 * Reads hex data from a regular file through the source reader.
 */
#include "files/hex_input.h"

#include "files/file_input.h"
#include "files/file_source.h"

namespace tarnwick::exporting {

HexData ReadHexFile(const std::filesystem::path& path) {
  FileSource file(OpenRegularFile(path));
  // Calls the overload taking a source, not itself.
  return ReadHexFile(file);
}

}  // namespace tarnwick::exporting
