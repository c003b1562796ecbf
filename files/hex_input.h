// Hex data files read by their paths, for `tarnwick-cli unhex`. Qt-free.
#pragma once

#include <filesystem>

#include "export/hex_file.h"
#include "export/hex_parse.h"

namespace tarnwick::exporting {

// Reads the file at `path` (a regular file, opened with OpenRegularFile, read by position) as
// ReadHexFile reads a source. Throws EImageError: CannotOpen (a folder too: "Is a directory"),
// StreamRead (also for a pipe or a device, refused without waiting); and EHexFileError as
// ParseHexFile does.
HexData ReadHexFile(const std::filesystem::path& path);

}  // namespace tarnwick::exporting
