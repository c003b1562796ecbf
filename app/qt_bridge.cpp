/*
 * Converts Qt file names to file-system bytes and paths, and stretches a bitmap into a 32-bit Qt
 * image by nearest pixel. RenderStretched works out the source column of each target column once,
 * then goes down the target rows. Up to the width limit it decodes whole source rows; beyond it, a
 * PixelSampler decodes just the group of eight that holds each wanted pixel.
 */
#include "app/qt_bridge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include <QFile>

#include "picture/display_rows.h"

namespace tarnwick {

std::string FileNameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }

std::filesystem::path ToPath(const QString& name) { return std::filesystem::path(FileNameBytes(name)); }

namespace {

// Source column or row of target position t when n source pixels are stretched over m: the pixel
// under the target pixel's centre.
int SourceIndex(int t, int m, int n) {
  // For t below m the result stays below n. Stretching 5 pixels over 2 picks 1 (1 * 5 / 4) and 3
  // (3 * 5 / 4). The product is taken in 64 bits because it can pass the int range.
  return static_cast<int>((2 * static_cast<std::int64_t>(t) + 1) * n / (2 * static_cast<std::int64_t>(m)));
}

// Decodes single pixels of very wide rows through an 8-pixel bitmap of the same layout: 8 pixels
// always start on a byte, whatever the bits per pixel.
class PixelSampler {
 public:
  explicit PixelSampler(const TBitmap& bitmap)
      : bitmap_(bitmap),
        bits_(bitmap.BitsPerPixel()),
        chunk_(TBitmap::MakeForDecoding(8, 1, bits_, bitmap.PixelFormat(),
                                        bitmap.Palette() ? *bitmap.Palette() : TPaletteEntries{}, bitmap.Masks())) {}

  std::uint32_t Pixel(const std::uint8_t* row, int x) {
    const int first = x & ~7;
    const std::size_t offset = static_cast<std::size_t>(first) / 8 * static_cast<std::size_t>(bits_);
    const std::size_t rowBytes = (static_cast<std::size_t>(bitmap_.Width()) * static_cast<std::size_t>(bits_) + 7) / 8;
    // The row's end may cut the last group short: at width 10 and 24 bits, x = 9 gives offset 24
    // of 30 bytes, so 6 are copied, not 24.
    const std::size_t bytes = std::min(static_cast<std::size_t>(bits_), rowBytes - offset);
    std::uint8_t* target = chunk_.ScanLine(0);
    // Clears the previous group's bytes, which a short copy would leave behind.
    std::memset(target, 0, chunk_.Stride());
    std::memcpy(target, row + offset, bytes);
    std::uint32_t pixels[8];
    RenderRowRgb32(chunk_, 0, pixels);
    return pixels[x - first];
  }

 private:
  const TBitmap& bitmap_;
  int bits_;
  TBitmap chunk_;
};

}  // namespace

QImage RenderStretched(const TBitmap& bitmap, int width, int height, int wholeRowLimit) {
  const int W = bitmap.Width();
  const int H = bitmap.Height();
  if (width <= 0 || height <= 0 || W <= 0 || H <= 0) return {};
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columns[static_cast<std::size_t>(x)] = SourceIndex(x, width, W);

  if (W <= wholeRowLimit) {
    std::vector<std::uint32_t> row(static_cast<std::size_t>(W));
    // No source row is -1, so the first pass decodes; when enlarging, neighbouring target rows
    // reuse the decoded row.
    int decoded = -1;
    for (int y = 0; y < height; ++y) {
      const int sy = SourceIndex(y, height, H);
      if (sy != decoded) {
        RenderRowRgb32(bitmap, sy, row.data());
        decoded = sy;
      }
      auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) out[x] = row[static_cast<std::size_t>(columns[static_cast<std::size_t>(x)])];
    }
    return image;
  }

  PixelSampler sampler(bitmap);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(SourceIndex(y, height, H));
    auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) out[x] = sampler.Pixel(row, columns[static_cast<std::size_t>(x)]);
  }
  return image;
}

}  // namespace tarnwick
