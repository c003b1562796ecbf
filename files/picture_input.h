// Pictures read from files by their paths: the codecs' readers over a regular file read by
// position, never past its end. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "codecs/bmp_io.h"
#include "codecs/picture_file.h"
#include "codecs/picture_frames.h"
#include "codecs/picture_probe.h"
#include "codecs/pixel_rows.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"

namespace tarnwick {

// DecodeBmp over the regular file open as `fd` (from offset 0, by position: the descriptor's
// offset does not move). Reads only the headers, the kept colour table and the pixel data DecodeBmp
// would use; never the rest. Throws what DecodeBmp throws, and EImageError(StreamRead) when `fd` is
// not a regular file or cannot be read.
TBitmap DecodeBmpFile(int fd, std::uint64_t maxPixelBytes = kMaxPixelBytes, PixelDataExtent* extent = nullptr);

// The picture of the BMP file at `path`, opened with OpenRegularFile and decoded by DecodeBmpFile.
// Throws EImageError: CannotOpen (a folder too: "Is a directory"), StreamRead (also for anything
// that is not a regular file: a pipe, a device, refused before it is opened), InvalidBitmap,
// TooLarge. `extent` as for DecodeBmp.
TBitmap ReadBmpFile(const std::filesystem::path& path, PixelDataExtent* extent = nullptr);

// The picture in the file at `path`, of whichever format it is (DecodePicture), opened with
// OpenRegularFile (a FIFO or a device is refused as by ReadBmpFile). A BMP file is read exactly as
// by ReadBmpFile. Throws what ReadBmpFile and the decoders throw.
TBitmap ReadPictureFile(const std::filesystem::path& path, const PictureReadOptions& options = {},
                        PixelDataExtent* extent = nullptr, PictureFileFormat* format = nullptr);

// Every frame of the picture at `path`, opened as by ReadPictureFile: a GIF's as DecodeGifFrames
// composes them, an animated PNG's as DecodeApngFrames does, any other picture as its one frame
// (delay 0), read exactly as by ReadPictureFile (`extent` and `format` as there). Throws what
// those throw.
PictureFrames ReadPictureFrames(const std::filesystem::path& path, const PictureReadOptions& options = {},
                                PixelDataExtent* extent = nullptr, PictureFileFormat* format = nullptr);

// ProbePicture of the file at `path`, opened as by ReadPictureFile: throws what ReadPictureFile
// throws for the file's headers.
PictureProbe ProbePictureFile(const std::filesystem::path& path, const PictureReadOptions& options = {});

// The rows of the BMP file at `path` as OpenBmpPixelRows reads them from a source; nullopt also
// for a file that cannot be opened.
std::optional<PixelRows> OpenBmpPixelRows(const std::filesystem::path& path,
                                          std::uint64_t maxPixelBytes = kMaxPixelBytes,
                                          std::size_t blockBytes = PixelRows::kBlockBytes);

}  // namespace tarnwick
