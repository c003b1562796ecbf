// The frames of an animated PNG. libspng reads still PNGs only, so the animation's chunks are
// walked here: each frame's data (the IDAT of the default image when it is the first frame, the
// fdAT chunks less their sequence numbers) is handed to libspng as a PNG of its own, with the
// frame's size in its IHDR and the file's PLTE and tRNS, and decoded to RGBA; the frames are then
// composed on the canvas with their dispose_op and blend_op, as browsers do.
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/picture_decode.h"
#include "codecs/picture_frames.h"

namespace tarnwick {

namespace {

constexpr const char* kPng = "PNG";

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Appends a chunk of `type` holding `data`, its CRC computed.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
  PutBe32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// One frame's control chunk (fcTL) and where its data lies.
struct FrameChunks {
  std::uint32_t width = 0, height = 0, left = 0, top = 0;
  std::uint16_t delayNumerator = 0, delayDenominator = 0;
  std::uint8_t dispose = 0, blend = 0;
  std::vector<std::uint8_t> data;  // the frame's zlib stream, its chunks' data one after another
};

// How much of a frame's compressed data is held at once, for all frames together: the file's size
// bounds it as well, but a file read by position need not be small.
constexpr std::uint64_t kMaxFrameData = std::uint64_t{1} << 30;

// Reads a chunk's data at `at`, checking its CRC (over the type and the data).
std::vector<std::uint8_t> ChunkData(ByteSource& source, std::uint64_t at, std::uint32_t length, const std::uint8_t* type) {
  std::vector<std::uint8_t> bytes(std::size_t{length} + 4);
  const std::span<std::uint8_t> into(bytes);
  if (source.readAt(at + 8, std::span(&into, 1)) < bytes.size()) throw EImageError::Damaged(kPng, "the file ends too early");
  const std::uint32_t crc = Be32(bytes.data() + length);
  std::uint32_t computed = static_cast<std::uint32_t>(crc32(0, type, 4));
  computed = static_cast<std::uint32_t>(crc32(computed, bytes.data(), length));
  if (crc != computed) {
    throw EImageError::Damaged(kPng, "its " + std::string(reinterpret_cast<const char*>(type), 4) + " chunk's CRC is wrong");
  }
  bytes.resize(length);
  return bytes;
}

// A frame's pixels, RGBA 8 bits a channel, rows from the top, through libspng.
std::vector<std::uint8_t> DecodeFrame(const std::vector<std::uint8_t>& png, const FrameChunks& frame,
                                      const PictureReadOptions& options) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) throw EImageError::OutOfMemory(kPng, spng_strerror(SPNG_EMEM));
  const auto check = [](int rc) {
    if (rc == 0) return;
    if (rc == SPNG_EMEM) throw EImageError::OutOfMemory(kPng, spng_strerror(rc));
    throw EImageError::Damaged(kPng, spng_strerror(rc));
  };
  check(spng_set_png_buffer(ctx.get(), png.data(), png.size()));
  std::size_t size = 0;
  check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size));
  picture::CheckBytes(size, options);
  if (size != std::size_t{frame.width} * frame.height * 4) throw EImageError::Damaged(kPng, "a frame of the wrong size");
  std::vector<std::uint8_t> pixels(size);
  check(spng_decode_image(ctx.get(), pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
  return pixels;
}

// dispose_op 0 (none) leaves the canvas as it is; blend_op 0 (source) replaces the area.
constexpr std::uint8_t kDisposeBackground = 1, kDisposePrevious = 2;
constexpr std::uint8_t kBlendOver = 1;

}  // namespace

PictureFrames DecodeApngFrames(ByteSource& source, const PictureReadOptions& options) {
  // The chunks in order: IHDR, the ones every frame shares, the frames' control and data chunks.
  std::array<std::uint8_t, 13> header{};
  std::vector<std::uint8_t> shared;  // PLTE and tRNS, as whole chunks
  std::vector<std::uint32_t> paletteOrder;  // PLTE's colours, 0xRRGGBB
  std::vector<FrameChunks> frames;
  bool seenHeader = false, seenAnimation = false, seenData = false, ended = false;
  bool defaultIsFrame = false;
  std::uint64_t held = 0;
  for (std::uint64_t at = 8; !ended;) {
    std::array<std::uint8_t, 8> head{};
    const std::span<std::uint8_t> into(head);
    if (source.size() < at + 12 || source.readAt(at, std::span(&into, 1)) < head.size()) {
      throw EImageError::Damaged(kPng, "the file ends too early");
    }
    const std::uint32_t length = Be32(head.data());
    if (length > 0x7FFFFFFF) throw EImageError::Damaged(kPng, "a chunk of an impossible length");
    const std::string type(reinterpret_cast<const char*>(head.data()) + 4, 4);
    const bool frameData = type == "fdAT" || (type == "IDAT" && defaultIsFrame);
    if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "acTL" || type == "fcTL" || frameData) {
      if (frameData && (held += length) > std::min(kMaxFrameData, source.size())) throw EImageError::TooLarge();
      const std::vector<std::uint8_t> data = ChunkData(source, at, length, head.data() + 4);
      if (type == "IHDR") {
        if (data.size() != header.size()) throw EImageError::Damaged(kPng, "its IHDR chunk is of the wrong size");
        std::copy(data.begin(), data.end(), header.begin());
        seenHeader = true;
      } else if (type == "PLTE" || type == "tRNS") {
        if (!seenData) PutChunk(shared, type.c_str(), data.data(), data.size());
        for (std::size_t i = 0; type == "PLTE" && i + 2 < data.size(); i += 3) {
          paletteOrder.push_back(std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2]);
        }
      } else if (type == "acTL") {
        seenAnimation = true;
      } else if (type == "fcTL") {
        if (data.size() != 26) throw EImageError::Damaged(kPng, "an fcTL chunk of the wrong size");
        if (frames.size() == kMaxFrames) {
          throw EImageError::TooLarge(kPng, "it has more than " + std::to_string(kMaxFrames) + " frames");
        }
        FrameChunks frame;
        frame.width = Be32(data.data() + 4);
        frame.height = Be32(data.data() + 8);
        frame.left = Be32(data.data() + 12);
        frame.top = Be32(data.data() + 16);
        frame.delayNumerator = Be16(data.data() + 20);
        frame.delayDenominator = Be16(data.data() + 22);
        frame.dispose = data[24];
        frame.blend = data[25];
        if (!seenData) defaultIsFrame = true;  // an fcTL before IDAT: the default image is frame 0
        frames.push_back(std::move(frame));
      } else {
        if (frames.empty()) throw EImageError::Damaged(kPng, "frame data before any fcTL chunk");
        const std::size_t skip = type == "fdAT" ? 4 : 0;  // the sequence number
        if (data.size() < skip) throw EImageError::Damaged(kPng, "an fdAT chunk without its sequence number");
        frames.back().data.insert(frames.back().data.end(), data.begin() + static_cast<std::ptrdiff_t>(skip), data.end());
      }
    }
    if (type == "IDAT") seenData = true;
    if (type == "IEND") ended = true;
    at += 12 + std::uint64_t{length};
  }
  if (!seenHeader || !seenAnimation) throw EImageError::Damaged(kPng, "it is not an animated PNG");
  if (frames.empty()) throw EImageError::Damaged(kPng, "its animation has no frame");

  const std::uint32_t width = Be32(header.data());
  const std::uint32_t height = Be32(header.data() + 4);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    throw EImageError::Damaged(kPng, "its size is out of range");
  }
  picture::CheckPixelBytes(width, height, 32, options);
  const std::uint64_t frameBytes = *PixelBytes(width, height, 24);
  if (frameBytes * frames.size() > options.PixelByteLimit()) {
    throw EImageError::TooLarge(kPng, "its " + std::to_string(frames.size()) + " frames of " + std::to_string(width) +
                                          " x " + std::to_string(height) + " pixels would take more than " +
                                          std::to_string(options.PixelByteLimit() >> 20) + " MiB of memory");
  }

  // The canvas, RGBA with straight alpha, fully transparent at first; shown over the background.
  std::vector<std::uint8_t> canvas(std::size_t{width} * height * 4, 0);
  const tagPALETTEENTRY& bg = options.background;
  PictureFrames out;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const FrameChunks& frame = frames[n];
    if (frame.width == 0 || frame.height == 0 || frame.left > width || frame.top > height ||
        frame.width > width - frame.left || frame.height > height - frame.top) {
      throw EImageError::Damaged(kPng, "its frame " + std::to_string(n + 1) + " lies outside the picture");
    }
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 13> frameHeader = header;
    for (int i = 0; i < 4; ++i) {
      frameHeader[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(frame.width >> (24 - 8 * i));
      frameHeader[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(frame.height >> (24 - 8 * i));
    }
    PutChunk(png, "IHDR", frameHeader.data(), frameHeader.size());
    png.insert(png.end(), shared.begin(), shared.end());
    PutChunk(png, "IDAT", frame.data.data(), frame.data.size());
    PutChunk(png, "IEND", nullptr, 0);
    const std::vector<std::uint8_t> pixels = DecodeFrame(png, frame, options);

    // What the area is to be after the frame is shown (dispose_op; "previous" on the first
    // frame is "background").
    std::vector<std::uint8_t> before;
    const std::uint8_t dispose = n == 0 && frame.dispose == kDisposePrevious ? kDisposeBackground : frame.dispose;
    const std::size_t rowBytes = std::size_t{frame.width} * 4;
    const auto area = [&](std::uint32_t y) { return canvas.data() + ((std::size_t{frame.top} + y) * width + frame.left) * 4; };
    if (dispose == kDisposePrevious) {
      for (std::uint32_t y = 0; y < frame.height; ++y) before.insert(before.end(), area(y), area(y) + rowBytes);
    }
    for (std::uint32_t y = 0; y < frame.height; ++y) {
      std::uint8_t* to = area(y);
      const std::uint8_t* from = pixels.data() + y * rowBytes;
      if (frame.blend != kBlendOver) {
        std::memcpy(to, from, rowBytes);
        continue;
      }
      for (std::size_t x = 0; x < frame.width; ++x, to += 4, from += 4) {
        const unsigned sa = from[3];
        if (sa == 255) {
          std::memcpy(to, from, 4);
        } else if (sa != 0) {
          // Source over destination, straight alpha, to nearest.
          const unsigned da = to[3] * (255 - sa);  // times 255
          const unsigned a = sa * 255 + da;        // times 255
          for (int c = 0; c < 3; ++c) to[c] = static_cast<std::uint8_t>((from[c] * sa * 255 + to[c] * da + a / 2) / a);
          to[3] = static_cast<std::uint8_t>((a + 127) / 255);
        }
      }
    }
    TBitmap shown = picture::NewPicture(static_cast<int>(width), static_cast<int>(height), 24, {});
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* row = shown.ScanLine(static_cast<int>(y));
      const std::uint8_t* c = canvas.data() + std::size_t{y} * width * 4;
      for (std::size_t x = 0; x < width; ++x, c += 4) {
        picture::PutColour(row, x, {picture::Over(c[0], c[3], bg.peRed), picture::Over(c[1], c[3], bg.peGreen),
                                    picture::Over(c[2], c[3], bg.peBlue), 0});
      }
    }
    out.pictures.push_back(std::move(shown));
    const unsigned denominator = frame.delayDenominator == 0 ? 100 : frame.delayDenominator;
    out.delaysMs.push_back((std::uint32_t{frame.delayNumerator} * 1000 + denominator / 2) / denominator);
    if (dispose == kDisposeBackground) {
      for (std::uint32_t y = 0; y < frame.height; ++y) std::memset(area(y), 0, rowBytes);
    } else if (dispose == kDisposePrevious) {
      for (std::uint32_t y = 0; y < frame.height; ++y) std::memcpy(area(y), before.data() + y * rowBytes, rowBytes);
    }
  }
  // A paletted PNG loads indexed where its colours fit, any other in 24 bpp: so do its frames.
  if (header[9] == 3) picture::HoldInFewestBits(out.pictures, paletteOrder);
  return out;
}

}  // namespace tarnwick
