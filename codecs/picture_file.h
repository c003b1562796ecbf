// Reading a picture file of any format the program knows: BMP, PNG, JPEG or GIF, picked by the
// file's first bytes, never by its name. Every format loads into the one picture model: 1 or 4 bpp
// with its palette where the file's colours fit, 24 bpp (BGR) otherwise. The file's bytes come
// from memory or any other ByteSource (a file on disk: files/picture_input.h). Qt-free.
#pragma once

#include <cstdint>
#include <span>

#include "codecs/bmp_io.h"
#include "codecs/byte_source.h"
#include "codecs/picture_options.h"
#include "picture/bitmap.h"
#include "picture/image_error.h"

namespace tarnwick {

enum class PictureFileFormat { Bmp, Png, Jpeg, Gif };

// "BMP", "PNG", "JPEG", "GIF".
const char* PictureFileFormatName(PictureFileFormat format);

// The format whose signature `head` (the file's first bytes, 8 are enough) starts with: PNG
// (89 'P' 'N' 'G'), JPEG (FF D8 FF), GIF ("GIF8"); BMP for anything else, so that every other
// file (an empty one too) gets the BMP reader's answer as before. The PNG signature's last four
// bytes are the PNG reader's to check: a file that starts like a PNG is a PNG, damaged or not.
PictureFileFormat PictureFormatOf(std::span<const std::uint8_t> head);

// The same for the first bytes of `source`. Throws EImageError(StreamRead) when it cannot be read.
PictureFileFormat PictureFormatOf(ByteSource& source);

// The picture in a file's bytes. Throws EImageError:
// - TooLarge, refused right after the header, before anything large is allocated; also a file
//   past a limit of its library ("JPEG file is too large: <what>": libjpeg's largest side; libspng's
//   bounds on ancillary chunks) or whose decoder ran out of memory ("PNG file is too large: its
//   decoder ran out of memory (<the library's words>)", likewise "JPEG", "GIF");
// - DamagedFile, "PNG file is damaged: <what>" (likewise "JPEG", "GIF"): a file its library cannot
//   read, one that ends early (never loaded with made-up pixels), a palette index past the
//   palette, a JPEG with corrupt data (libjpeg's warnings count as errors), more than
//   kMaxJpegScans scans, or more scans than its data can fill (kJpegFreePasses);
// - UnsupportedFile, "JPEG file is not supported: <what>": a valid JPEG that libjpeg does not
//   decode (lossless or hierarchical coding, 12 bits a sample) or whose colours are none of grey,
//   YCbCr, RGB, CMYK and YCCK;
// - StreamRead when reading the file fails.
// PNG: 16-bit channels are rounded to 8 bits (v * 255 / 65535, to nearest). JPEG: CMYK and YCCK
// are turned into RGB (Adobe's inverted CMYK: R = C * K / 255, to nearest). GIF: the first image
// only, placed on a canvas of the logical screen's size.
TBitmap DecodePng(std::span<const std::uint8_t> file, const PictureReadOptions& options = {});
TBitmap DecodeJpeg(std::span<const std::uint8_t> file, const PictureReadOptions& options = {});
TBitmap DecodeGif(std::span<const std::uint8_t> file, const PictureReadOptions& options = {});

// A progressive JPEG of more scans than this is refused: real files have about ten, and each scan
// may cost a pass over the whole picture, so a small hostile file of many scans would hold the
// program for minutes.
inline constexpr int kMaxJpegScans = 1000;

// Every scan of a multi-scan JPEG costs a pass over the blocks it covers (64 pixels of a component
// each), however little data it holds, and a progressive picture's rows and coefficients are held
// together within the one pixel-byte limit. Its scans may together go over the blocks of the
// picture kJpegFreePasses times (libjpeg's own progressive files take at most six), and beyond that
// over kJpegBlocksPerByte blocks for each byte of the file up to the scan: a file of far more
// scans than its data can fill is refused before the scan that goes past.
inline constexpr std::uint64_t kJpegFreePasses = 16;
inline constexpr std::uint64_t kJpegBlocksPerByte = 8;

// The picture in a file's bytes, of whichever format they are. `format`, when not null, receives
// it (also when decoding then fails). A BMP file is decoded by DecodeBmp, with
// options.maxPixelBytes; `extent` (as for DecodeBmp) stays all 0 for the other formats, which
// never load a picture whose pixels the file does not hold.
TBitmap DecodePicture(std::span<const std::uint8_t> file, const PictureReadOptions& options = {},
                      PixelDataExtent* extent = nullptr, PictureFileFormat* format = nullptr);

// The same over any source, read by position, never past its end: a BMP file exactly as by
// DecodeBmp(ByteSource&). Throws what the decoders above throw, and EImageError(StreamRead) when the
// source cannot be read.
TBitmap DecodePicture(ByteSource& file, const PictureReadOptions& options = {}, PixelDataExtent* extent = nullptr,
                      PictureFileFormat* format = nullptr);

}  // namespace tarnwick
