// The GIF reader, over giflib: the screen descriptor first (size checked before anything large is
// allocated), then the records up to the first image only, whose lines are read one at a time
// onto a canvas of the logical screen's size, up to the last line that lands on the canvas. Later
// images (an animation's frames) are read only by DecodeGifFrames, each the same way.
#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codecs/picture_decode.h"
#include "codecs/picture_frames.h"
#include "codecs/picture_probe.h"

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
  GifByteType lastByte = 0;  // the last byte handed to giflib
};

int ReadGif(GifFileType* gif, GifByteType* into, int length) {
  auto& input = *static_cast<GifInput*>(gif->UserData);
  try {
    const std::size_t got = input.reader.read(into, static_cast<std::size_t>(std::max(length, 0)));
    if (got < static_cast<std::size_t>(std::max(length, 0))) input.ended = true;
    if (got > 0) input.lastByte = into[got - 1];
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

  // Reads an image's descriptor, its colour table and its LZW code size. giflib refuses a code
  // size above 8 as a failed read, although nothing failed: that is said in our words, `image`
  // naming the image ("its first image").
  void ReadImageDesc(const std::string& image = "its first image") const {
    if (DGifGetImageDesc(gif_) == GIF_OK) return;
    if (gif_->Error == D_GIF_ERR_READ_FAILED && !input_.failure && !input_.ended && input_.lastByte > 8) {
      throw EImageError::Damaged(kGif, image + "'s LZW code size is " + std::to_string(unsigned{input_.lastByte}) +
                                           ", above the largest, 8");
    }
    Fail(gif_->Error);
  }

  [[noreturn]] void Fail(int error) const {
    if (input_.failure) std::rethrow_exception(input_.failure);
    if (input_.ended) throw EImageError::Damaged(kGif, "the file ends too early");
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw EImageError::OutOfMemory(kGif, GifErrorString(error));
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

// Lines come top to bottom, or for an interlaced image in four passes (every 8th line from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1).
struct Pass {
  int first, step;
};
constexpr Pass kProgressive[] = {{0, 1}};
constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// Which of an image's lines are decoded: LZW data is read in order, so every line before the last
// one that lands on the canvas is decoded, visible or not, and none after it. An image may reach
// far past the canvas; what lands on it is the lines above the canvas's bottom, when a column does.
struct LinePlan {
  std::span<const Pass> passes;  // the passes read, the last one only up to `visible`
  int visible = 0;               // lines 0 to visible - 1 land on the canvas
  std::uint64_t decoded = 0;     // how many lines are decoded
};

LinePlan PlanLines(const GifImageDesc& frame, int width, int height) {
  LinePlan plan;
  const std::span<const Pass> all = frame.Interlace ? std::span<const Pass>(kInterlaced) : std::span<const Pass>(kProgressive);
  if (frame.Width <= 0 || frame.Left >= width || frame.Top >= height) return plan;
  plan.visible = std::min(frame.Height, height - frame.Top);
  const auto linesBelow = [](const Pass& pass, int end) -> std::uint64_t {
    return end > pass.first ? static_cast<std::uint64_t>((end - pass.first + pass.step - 1) / pass.step) : 0;
  };
  std::size_t passes = 0;
  for (std::size_t p = 0; p < all.size(); ++p) {
    if (all[p].first < plan.visible) passes = p + 1;
  }
  plan.passes = all.first(passes);
  for (std::size_t p = 0; p < passes; ++p) {
    plan.decoded += linesBelow(all[p], p + 1 == passes ? plan.visible : frame.Height);
  }
  return plan;
}

// The pixels `plan` decodes that land off a canvas `width` wide: decoding that shows nothing, which
// a few hundred kilobytes of LZW data can make seconds long, so the readers bound it.
std::uint64_t OffCanvasPixels(const GifImageDesc& frame, const LinePlan& plan, int width) {
  const std::uint64_t shown = static_cast<std::uint64_t>(plan.visible) *
                              static_cast<std::uint64_t>(std::max(0, std::min(frame.Width, width - frame.Left)));
  return plan.decoded * static_cast<std::uint64_t>(std::max(frame.Width, 0)) - shown;
}

// Decodes the current image's lines as `plan` says, pass by pass, and hands each pixel that lands on
// `canvas` to put(row, x, index); an index past the colour table's `colours` entries is damage.
// `line` is the buffer of one line, kept by the caller across images.
template <typename Put>
void DrawImageLines(const Gif& gif, const LinePlan& plan, std::size_t colours, TBitmap& canvas,
                    std::vector<GifPixelType>& line, Put put) {
  const GifImageDesc& frame = gif->Image;
  const int width = canvas.Width();
  line.resize(static_cast<std::size_t>(frame.Width));
  for (std::size_t p = 0; p < plan.passes.size(); ++p) {
    const Pass& pass = plan.passes[p];
    const int end = p + 1 == plan.passes.size() ? plan.visible : frame.Height;
    for (int fy = pass.first; fy < end; fy += pass.step) {
      gif.Check(DGifGetLine(gif.get(), line.data(), frame.Width));
      if (fy >= plan.visible) continue;
      std::uint8_t* row = canvas.ScanLine(frame.Top + fy);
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
}

// What the records up to the first image say: the canvas, the first image's place and lines, and
// the palette the picture is held with.
struct GifStart {
  int width = 0;
  int height = 0;
  LinePlan plan;
  std::size_t colours = 0;  // of the image's colour table
  TPaletteEntries palette;  // the table, the transparent entry showing the background, maybe one more
  bool covers = false;      // the image covers the canvas
  std::size_t outside = 0;  // the entry canvas pixels the image does not cover show
  unsigned bits = 0;
};

// The reader's first step, the probe's whole: the screen descriptor (size checked before anything
// large is allocated), the records up to the first image, its descriptor and colour table.
GifStart StartGif(const Gif& gif, const PictureReadOptions& options) {
  GifStart start;
  const int width = start.width = gif->SWidth;
  const int height = start.height = gif->SHeight;
  if (width <= 0 || height <= 0) throw EImageError::Damaged(kGif, "its logical screen has no pixels");
  CheckPixelBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 1, options);

  const int transparent = ReadUpToFirstImage(gif);
  gif.ReadImageDesc();
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->ColorCount <= 0) throw EImageError::Damaged(kGif, "its first image has no colour table");
  if (frame.Width < 0 || frame.Height < 0) throw EImageError::Damaged(kGif, "its first image has a negative size");
  // A line is decoded whole even where it lies off the canvas: the frame's area is bounded too.
  CheckPixelBytes(static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height), 8, options);
  // So is the decoding that gives no pixel of the canvas, which a few hundred kilobytes of LZW data
  // can make seconds long: at most the canvas's own pixels, or a 64th of the pixel-byte limit
  // (16 Mi pixels, a tenth of a second or so) for a smaller canvas. An image inside its screen has none.
  const LinePlan plan = start.plan = PlanLines(frame, width, height);
  const auto canvasPixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (OffCanvasPixels(frame, plan, width) > std::max(canvasPixels, options.PixelByteLimit() / 64)) {
    throw EImageError::Damaged(kGif, "its first image, " + std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                                         " at " + std::to_string(frame.Left) + ", " + std::to_string(frame.Top) +
                                         ", lies far outside its logical screen of " + std::to_string(width) + " x " +
                                         std::to_string(height));
  }

  // The colour table, the transparent entry showing the background. Canvas pixels the image does
  // not cover show the background too: through the transparent entry, or one more entry.
  const tagPALETTEENTRY background{options.background.peRed, options.background.peGreen, options.background.peBlue, 0};
  const auto colours = start.colours = static_cast<std::size_t>(map->ColorCount);
  TPaletteEntries& palette = start.palette;
  for (std::size_t i = 0; i < colours; ++i) {
    const GifColorType& c = map->Colors[i];
    palette.push_back(static_cast<int>(i) == transparent ? background : tagPALETTEENTRY{c.Red, c.Green, c.Blue, 0});
  }
  start.covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= width && frame.Height >= height;
  if (!start.covers) {
    if (transparent >= 0 && static_cast<std::size_t>(transparent) < colours) {
      start.outside = static_cast<std::size_t>(transparent);
    } else {
      start.outside = palette.size();
      palette.push_back(background);
    }
  }
  start.bits = BitsForPalette(palette.size());
  CheckPixelBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), start.bits, options);
  return start;
}

}  // namespace

TBitmap DecodeGif(ByteSource& source, const PictureReadOptions& options) {
  const Gif gif(source);
  const GifStart start = StartGif(gif, options);
  const int width = start.width;
  const int height = start.height;
  const LinePlan& plan = start.plan;
  const std::size_t colours = start.colours;
  const TPaletteEntries& palette = start.palette;
  const bool covers = start.covers;
  const std::size_t outside = start.outside;
  const unsigned bits = start.bits;
  TBitmap picture = NewPicture(width, height, bits, palette);
  const auto put = [&](std::uint8_t* row, std::size_t x, std::size_t index) { PutEntry(row, x, bits, palette, index); };
  if (!covers && (bits == 24 || outside != 0)) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) put(row, x, outside);
    }
  }

  std::vector<GifPixelType> line;
  DrawImageLines(gif, plan, colours, picture, line, put);
  return picture;
}

PictureProbe ProbeGif(ByteSource& source, const PictureReadOptions& options) {
  const Gif gif(source);
  GifStart start = StartGif(gif, options);
  PictureProbe probe;
  probe.format = PictureFileFormat::Gif;
  probe.width = start.width;
  probe.height = start.height;
  SetDepth(probe, start.bits, std::move(start.palette));
  return probe;
}

}  // namespace tarnwick::picture

namespace tarnwick {

namespace {

using picture::Gif;
using picture::kGif;
using picture::LinePlan;
using picture::Pass;

std::string FrameWords(std::size_t frame) { return "its frame " + std::to_string(frame + 1); }

// What a graphic control extension says of the image after it.
struct FrameControl {
  int transparent = NO_TRANSPARENT_COLOR;
  int disposal = DISPOSAL_UNSPECIFIED;
  std::uint32_t delayMs = 0;
};

// Reads one extension; a graphic control extension sets `control`, the others are skipped.
void ReadExtension(const Gif& gif, FrameControl& control) {
  int code = 0;
  GifByteType* block = nullptr;
  gif.Check(DGifGetExtension(gif.get(), &code, &block));
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock gcb{};
    if (DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_OK) {
      throw EImageError::Damaged(kGif, "a graphic control extension of the wrong size");
    }
    control.transparent = gcb.TransparentColor;
    control.disposal = gcb.DisposalMode;
    control.delayMs = static_cast<std::uint32_t>(std::max(gcb.DelayTime, 0)) * 10;
  }
  while (block != nullptr) gif.Check(DGifGetExtensionNext(gif.get(), &block));
}

// Skips what is left of an image's LZW data after the lines read: up to its terminating block.
void SkipImageData(const Gif& gif) {
  GifByteType* block = nullptr;
  do {
    gif.Check(DGifGetCodeNext(gif.get(), &block));
  } while (block != nullptr);
}

// Fills the part of the canvas inside left, top, width x height with `colour`.
void FillArea(TBitmap& canvas, int left, int top, int width, int height, const tagPALETTEENTRY& colour) {
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(left) + width, canvas.Width()));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(top) + height, canvas.Height()));
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = canvas.ScanLine(y);
    for (int x = x0; x < x1; ++x) picture::PutColour(row, static_cast<std::size_t>(x), colour);
  }
}

// The number of images in a GIF, up to kMaxFrames + 1, found without decoding any: each image's
// descriptor is read and its LZW data skipped, block by block.
std::size_t CountImages(const Gif& gif) {
  std::size_t images = 0;
  FrameControl ignored;
  while (images <= kMaxFrames) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    gif.Check(DGifGetRecordType(gif.get(), &type));
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      ReadExtension(gif, ignored);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) throw EImageError::Damaged(kGif, "a record of unknown type");
    gif.ReadImageDesc(FrameWords(images));
    SkipImageData(gif);
    ++images;
  }
  return images;
}

}  // namespace

PictureFrames DecodeGifFrames(ByteSource& source, const PictureReadOptions& options) {
  // Every frame is held whole: the frames are counted first, and too many, or more than the
  // memory limit holds, are refused before any is decoded.
  std::size_t images = 0;
  {
    const Gif counting(source);
    if (counting->SWidth <= 0 || counting->SHeight <= 0) throw EImageError::Damaged(kGif, "its logical screen has no pixels");
    picture::CheckPixelBytes(static_cast<std::uint64_t>(counting->SWidth), static_cast<std::uint64_t>(counting->SHeight),
                             24, options);
    images = CountImages(counting);
  }
  const Gif gif(source);
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  const auto canvasPixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const std::uint64_t frameBytes = *PixelBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 24);
  if (images > kMaxFrames) {
    throw EImageError::TooLarge(kGif, "it has more than " + std::to_string(kMaxFrames) + " frames");
  }
  if (frameBytes * images > options.PixelByteLimit()) {
    throw EImageError::TooLarge(kGif, "its " + std::to_string(images) + " frames of " + std::to_string(width) + " x " +
                                          std::to_string(height) + " pixels would take more than " +
                                          std::to_string(options.PixelByteLimit() >> 20) + " MiB of memory");
  }
  // The decoding that gives no pixel of the canvas, for all frames together: as much as the first
  // image alone may have (see DecodeGif), so that many frames cannot multiply it.
  std::uint64_t offCanvasLeft = std::max(canvasPixels, options.PixelByteLimit() / 64);
  const tagPALETTEENTRY background{options.background.peRed, options.background.peGreen, options.background.peBlue, 0};

  TBitmap canvas = picture::NewPicture(width, height, 24, {});
  FillArea(canvas, 0, 0, width, height, background);
  PictureFrames out;
  FrameControl control;
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    gif.Check(DGifGetRecordType(gif.get(), &type));
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      ReadExtension(gif, control);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) throw EImageError::Damaged(kGif, "a record of unknown type");

    const std::size_t n = out.pictures.size();
    // The source may have changed since the frames were counted.
    if (n == images) throw EImageError::StreamRead();
    gif.ReadImageDesc(FrameWords(n));
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->ColorCount <= 0) throw EImageError::Damaged(kGif, FrameWords(n) + " has no colour table");
    if (frame.Width < 0 || frame.Height < 0) throw EImageError::Damaged(kGif, FrameWords(n) + " has a negative size");
    picture::CheckPixelBytes(static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height), 8, options);
    const LinePlan plan = picture::PlanLines(frame, width, height);
    const std::uint64_t offCanvas = picture::OffCanvasPixels(frame, plan, width);
    if (offCanvas > offCanvasLeft) {
      throw EImageError::Damaged(kGif, FrameWords(n) + ", " + std::to_string(frame.Width) + " x " +
                                           std::to_string(frame.Height) + " at " + std::to_string(frame.Left) + ", " +
                                           std::to_string(frame.Top) + ", lies far outside its logical screen of " +
                                           std::to_string(width) + " x " + std::to_string(height));
    }
    offCanvasLeft -= offCanvas;

    const TBitmap before = canvas;  // shares the pixels until the image is drawn
    const auto colours = static_cast<std::size_t>(map->ColorCount);
    picture::DrawImageLines(gif, plan, colours, canvas, line, [&](std::uint8_t* row, std::size_t x, std::size_t index) {
      if (static_cast<int>(index) == control.transparent) return;
      const GifColorType& c = map->Colors[index];
      picture::PutColour(row, x, {c.Red, c.Green, c.Blue, 0});
    });
    // giflib skips the data's end itself once every line is read; otherwise it is skipped here.
    const bool allLines = frame.Width > 0 && frame.Height > 0 && plan.decoded == static_cast<std::uint64_t>(frame.Height);
    if (!allLines) SkipImageData(gif);

    out.pictures.push_back(canvas);
    out.delaysMs.push_back(control.delayMs);
    if (control.disposal == DISPOSE_BACKGROUND) {
      FillArea(canvas, frame.Left, frame.Top, frame.Width, frame.Height, background);
    } else if (control.disposal == DISPOSE_PREVIOUS) {
      canvas = before;
    }
    control = FrameControl{};  // a graphic control extension concerns the one image after it
  }
  if (out.pictures.empty()) throw EImageError::Damaged(kGif, "it ends before its first image");
  // The global table's order first, so that a two-colour animation keeps its table's indices.
  std::vector<std::uint32_t> order;
  if (const ColorMapObject* global = gif->SColorMap; global != nullptr) {
    for (int i = 0; i < global->ColorCount; ++i) {
      const GifColorType& c = global->Colors[i];
      order.push_back(std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue);
    }
  }
  picture::HoldInFewestBits(out.pictures, order);
  return out;
}

}  // namespace tarnwick
