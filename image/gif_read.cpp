// The GIF reader, over giflib: the screen descriptor first (size checked before anything large is
// allocated), then the records up to the first image only, whose lines are read one at a time
// onto a canvas of the logical screen's size. Later images (an animation's frames) are never read.
#include <gif_lib.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "image/picture_decode.h"

namespace tarnwick::picture {

namespace {

constexpr const char* kGif = "GIF";

// The reader giflib's input callback takes bytes from. An exception raised while reading cannot
// cross the C library: it is kept here and thrown again once giflib has returned.
struct GifInput {
  explicit GifInput(ByteSource& source) : reader(source) {}
  SequentialReader reader;
  std::exception_ptr failure;
  bool ended = false;
};

int ReadGif(GifFileType* gif, GifByteType* into, int length) {
  auto& input = *static_cast<GifInput*>(gif->UserData);
  try {
    const std::size_t got = input.reader.read(into, static_cast<std::size_t>(std::max(length, 0)));
    if (got < static_cast<std::size_t>(std::max(length, 0))) input.ended = true;
    return static_cast<int>(got);
  } catch (...) {
    input.failure = std::current_exception();
    return 0;
  }
}

class Gif {
 public:
  explicit Gif(ByteSource& source) : input_(source) {
    int error = 0;
    gif_ = DGifOpen(&input_, &ReadGif, &error);
    if (gif_ == nullptr) Fail(error);
  }
  ~Gif() {
    int ignored = 0;
    DGifCloseFile(gif_, &ignored);
  }
  Gif(const Gif&) = delete;
  Gif& operator=(const Gif&) = delete;

  GifFileType* operator->() const { return gif_; }
  GifFileType* get() const { return gif_; }

  // Throws unless giflib's result is GIF_OK.
  void Check(int result) const {
    if (result != GIF_OK) Fail(gif_->Error);
  }

  [[noreturn]] void Fail(int error) const {
    if (input_.failure) std::rethrow_exception(input_.failure);
    if (input_.ended) throw EImageError::Damaged(kGif, "the file ends too early");
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    const char* words = GifErrorString(error);
    throw EImageError::Damaged(kGif, words != nullptr ? words : "error " + std::to_string(error));
  }

 private:
  GifInput input_;
  GifFileType* gif_ = nullptr;
};

// Reads the records before the first image: the transparent index of its graphic control
// extension (-1 for none); the other extensions are skipped.
int ReadUpToFirstImage(const Gif& gif) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    gif.Check(DGifGetRecordType(gif.get(), &type));
    if (type == IMAGE_DESC_RECORD_TYPE) return transparent;
    if (type == TERMINATE_RECORD_TYPE) throw EImageError::Damaged(kGif, "it ends before its first image");
    if (type != EXTENSION_RECORD_TYPE) throw EImageError::Damaged(kGif, "a record of unknown type");
    int code = 0;
    GifByteType* block = nullptr;
    gif.Check(DGifGetExtension(gif.get(), &code, &block));
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock gcb{};
      if (DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_OK) {
        throw EImageError::Damaged(kGif, "a graphic control extension of the wrong size");
      }
      transparent = gcb.TransparentColor;  // the last one before the image counts
    }
    while (block != nullptr) gif.Check(DGifGetExtensionNext(gif.get(), &block));
  }
}

}  // namespace

TBitmap DecodeGif(ByteSource& source, const PictureReadOptions& options) {
  const Gif gif(source);
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  if (width <= 0 || height <= 0) throw EImageError::Damaged(kGif, "its logical screen has no pixels");
  CheckPixelBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1, options);

  const int transparent = ReadUpToFirstImage(gif);
  gif.Check(DGifGetImageDesc(gif.get()));
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->ColorCount <= 0) throw EImageError::Damaged(kGif, "its first image has no colour table");
  if (frame.Width < 0 || frame.Height < 0) throw EImageError::Damaged(kGif, "its first image has a negative size");
  // The frame's lines are decoded whole even where they lie off the canvas: its area is bounded too.
  CheckPixelBytes(static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height), 8, options);

  // The colour table, the transparent entry showing the background. Canvas pixels the image does
  // not cover show the background too: through the transparent entry, or one more entry.
  const tagPALETTEENTRY background{options.background.peRed, options.background.peGreen, options.background.peBlue, 0};
  const auto colours = static_cast<std::size_t>(map->ColorCount);
  TPaletteEntries palette;
  for (std::size_t i = 0; i < colours; ++i) {
    const GifColorType& c = map->Colors[i];
    palette.push_back(static_cast<int>(i) == transparent ? background : tagPALETTEENTRY{c.Red, c.Green, c.Blue, 0});
  }
  const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= width && frame.Height >= height;
  std::size_t outside = 0;
  if (!covers) {
    if (transparent >= 0 && static_cast<std::size_t>(transparent) < colours) {
      outside = static_cast<std::size_t>(transparent);
    } else {
      outside = palette.size();
      palette.push_back(background);
    }
  }
  const unsigned bits = BitsForPalette(palette.size());
  CheckPixelBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), bits, options);
  TBitmap picture = NewPicture(width, height, bits, palette);
  const auto put = [&](std::uint8_t* row, std::size_t x, std::size_t index) { PutEntry(row, x, bits, palette, index); };
  if (!covers && (bits == 24 || outside != 0)) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) put(row, x, outside);
    }
  }

  // Lines come top to bottom, or for an interlaced image in four passes (every 8th line from 0,
  // every 8th from 4, every 4th from 2, every 2nd from 1).
  struct Pass {
    int first, step;
  };
  static constexpr Pass kProgressive[] = {{0, 1}};
  static constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  const std::span<const Pass> passes = frame.Interlace ? std::span<const Pass>(kInterlaced) : std::span<const Pass>(kProgressive);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  if (frame.Width == 0) return picture;
  for (const Pass& pass : passes) {
    for (int fy = pass.first; fy < frame.Height; fy += pass.step) {
      gif.Check(DGifGetLine(gif.get(), line.data(), frame.Width));
      const int y = frame.Top + fy;
      if (y >= height) continue;
      std::uint8_t* row = picture.ScanLine(y);
      for (int fx = 0; fx < frame.Width; ++fx) {
        const std::size_t index = line[static_cast<std::size_t>(fx)];
        if (index >= colours) {
          throw EImageError::Damaged(kGif, "a pixel's colour index " + std::to_string(index) +
                                               " is past the colour table's " + std::to_string(colours) + " entries");
        }
        const int x = frame.Left + fx;
        if (x < width) put(row, static_cast<std::size_t>(x), index);
      }
    }
  }
  return picture;
}

}  // namespace tarnwick::picture
