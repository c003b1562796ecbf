// An animation's frames: every image of a GIF, or every frame of an animated PNG, composed on its
// canvas as a browser shows it, with its delay. Qt-free; knows nothing of files (files/picture_input.h reads them by path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/byte_source.h"
#include "codecs/picture_file.h"
#include "codecs/picture_options.h"
#include "picture/bitmap.h"

namespace tarnwick {

// The frames of an animation, each the whole logical screen as shown while it is on screen.
struct PictureFrames {
  // Every frame in one depth with one colour table. A GIF's or a paletted PNG's: 1 bpp when all
  // frames together show at most 2 colours, 4 bpp at most 16 (the colours in the order of the
  // GIF's global colour table or the PNG's PLTE, others after them in the order first met), 24 bpp
  // otherwise; any other animated PNG's 24 bpp, as a still one of its colour type loads.
  std::vector<TBitmap> pictures;
  // How long each frame stays, in milliseconds, as the file says (a GIF's hundredths of a second
  // times 10; 0 where it gives none). Browsers show a delay of 0 or 10 ms as 100 ms; that is a
  // rule of theirs, left to the firmware.
  std::vector<std::uint32_t> delaysMs;
};

// An animation of more frames is refused: one for a display has far fewer, and each frame costs a
// whole screen of memory and work.
inline constexpr std::size_t kMaxFrames = 10000;

// Every frame of a GIF: the canvas starts as options.background; each image is drawn on it at its
// offset (its transparent index leaves the canvas as it is), the canvas then shown is the frame,
// and the image's disposal method says what the next image is drawn over: 0 and 1 the canvas as
// it is, 2 the image's area back to the background, 3 the canvas as it was before the image. The
// lines of an image that land off the canvas are decoded only as far as the first image's are
// (DecodeGif), and all frames' off-canvas lines together share that one bound.
// Throws what DecodeGif throws, and EImageError(TooLarge) ("GIF file is too large: ...") for more
// than kMaxFrames frames or frames whose pixels together (24 bits a pixel while composed) are past
// options.PixelByteLimit(): refused before the frame past it is decoded.
PictureFrames DecodeGifFrames(ByteSource& source, const PictureReadOptions& options = {});
PictureFrames DecodeGifFrames(std::span<const std::uint8_t> file, const PictureReadOptions& options = {});

// Every frame of an animated PNG (IsAnimatedPng), composed as a browser shows it: the canvas
// starts fully transparent; each frame's data is decoded by libspng as a PNG of the frame's size
// (16-bit channels taken to 8 bits as libspng does), placed at its offset and either replaces the
// area (blend_op 0) or is laid over it (blend_op 1); the canvas then shown, laid over
// options.background, is the frame; dispose_op then clears the area to transparent (1) or gives it
// back as it was before the frame (2; 1 for the first frame). A default image before the first
// fcTL is not a frame. Delays are delay_num / delay_den seconds (den 0: hundredths), in ms to
// nearest. Throws EImageError: DamagedFile ("PNG file is damaged: ...") for a file that breaks
// the format (a wrong CRC, a frame outside the picture, data libspng refuses), TooLarge for more
// than kMaxFrames frames or frames together past the limit (before any is decoded).
PictureFrames DecodeApngFrames(ByteSource& source, const PictureReadOptions& options = {});

// True when `source` is a PNG file with an animation control chunk (acTL) before its image data:
// an animated PNG, whose frames are not read (its default image is). False for any other file.
// Throws EImageError(StreamRead) when the source cannot be read.
bool IsAnimatedPng(ByteSource& source);

// Every frame of the picture in `source`: a GIF's as DecodeGifFrames composes them, an animated
// PNG's as DecodeApngFrames does, any other picture as its one frame (delay 0), decoded exactly as
// by DecodePicture (`extent` and `format` as there). Throws what those throw.
PictureFrames DecodePictureFrames(ByteSource& source, const PictureReadOptions& options = {},
                                  PixelDataExtent* extent = nullptr, PictureFileFormat* format = nullptr);

}  // namespace tarnwick
