// GIF files written by hand for tests and benchmarks, where giflib's encoder cannot go: any LZW
// code size byte, and LZW data of our own making: a code table that fills without a clear code
// after it ("deferred clear"), or a long run of one colour in a few bytes for hostile frames.
//
//   RawGif gif;  gif.frameWidth = 300;  gif.data = LzwCompress(pixels, 8, LzwTableFull::KeepIt);
//   Bytes file = RawGifFile(gif);
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tarnwick::testing {

// LZW codes of variable width packed the GIF way, low bits first, with the code width following
// the decoder's table: once the codes since the last clear make the next one reach past the
// current width's range, the width grows, up to 12 bits.
class LzwCodes {
 public:
  explicit LzwCodes(int minCodeSize) : minCodeSize_(minCodeSize) { restart(); }

  unsigned clearCode() const { return 1u << minCodeSize_; }
  unsigned endCode() const { return clearCode() + 1; }
  int width() const { return width_; }

  // A clear code: the table and the width start again.
  void clear() {
    put(clearCode());
    restart();
  }

  // A data code (the decoder adds a table entry for each but the first after a clear).
  void code(unsigned code) {
    put(code);
    if (running_ < 4097) ++running_;
    if (running_ > (1u << width_) && width_ < 12) ++width_;
  }

  // The end code, then the bytes (the last one padded with zero bits).
  std::vector<std::uint8_t> finish() {
    put(endCode());
    if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(held_));
    bits_ = 0;
    held_ = 0;
    return std::move(out_);
  }

 private:
  void restart() {
    width_ = minCodeSize_ + 1;
    running_ = clearCode() + 2;
  }
  void put(unsigned code) {
    held_ |= std::uint64_t{code} << bits_;
    bits_ += width_;
    for (; bits_ >= 8; bits_ -= 8, held_ >>= 8) out_.push_back(static_cast<std::uint8_t>(held_));
  }

  int minCodeSize_;
  int width_ = 0;
  unsigned running_ = 0;  // like the decoder's: 2 past the table entry the next code defines
  std::uint64_t held_ = 0;
  int bits_ = 0;
  std::vector<std::uint8_t> out_;
};

// What an encoder does when its table reaches 4096 entries: send a clear code and start again,
// or keep using the full table as it is (valid GIF: decoders must go on with the full table).
enum class LzwTableFull { Clear, KeepIt };

// The LZW data of `pixels` (indices below 2^minCodeSize), a clear code first: plain LZW, each code
// the longest string the table holds.
inline std::vector<std::uint8_t> LzwCompress(const std::vector<std::uint8_t>& pixels, int minCodeSize,
                                             LzwTableFull full) {
  LzwCodes codes(minCodeSize);
  codes.clear();
  std::map<std::pair<unsigned, std::uint8_t>, unsigned> table;
  unsigned next = codes.clearCode() + 2;
  if (pixels.empty()) return codes.finish();
  unsigned string = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const auto found = table.find({string, pixels[i]});
    if (found != table.end()) {
      string = found->second;
      continue;
    }
    codes.code(string);
    if (next < 4096) {
      table[{string, pixels[i]}] = next++;
    } else if (full == LzwTableFull::Clear) {
      codes.clear();
      table.clear();
      next = codes.clearCode() + 2;
    }
    string = pixels[i];
  }
  codes.code(string);
  return codes.finish();
}

// The LZW data of `count` pixels of index 0 in few bytes: each code one pixel longer than the one
// before, up to `longestRun` pixels (at most what the table's last entry holds), then the longest
// over and over. The table fills and is never cleared.
inline std::vector<std::uint8_t> LzwRunOfZeros(std::uint64_t count, int minCodeSize, unsigned longestRun = 4096) {
  LzwCodes codes(minCodeSize);
  codes.clear();
  const unsigned first = codes.clearCode() + 2;  // the entry of two zeros; entry first + k holds k + 2
  const unsigned cap = std::max(first, std::min(4095u, first + longestRun - 2));
  const auto length = [&](unsigned code) -> std::uint64_t { return code == 0 ? 1 : code - first + 2; };
  std::uint64_t done = 0;
  unsigned longest = 0;  // the longest entry sent so far
  while (done < count) {
    // A code one longer is the entry the decoder defines next: it may be sent before it is known.
    const unsigned grown = longest == 0 ? (done == 0 ? 0 : first) : std::min(longest + 1, cap);
    unsigned code = grown;
    if (length(grown) > count - done) {
      const std::uint64_t left = count - done;
      code = left == 1 ? 0 : first + static_cast<unsigned>(left) - 2;
    }
    codes.code(code);
    done += length(code);
    if (code == grown && code != 0) longest = code;
  }
  return codes.finish();
}

// A GIF89a file of one image, written byte by byte: the screen with a global colour table, the
// image descriptor, the LZW code size byte and `data` (the packed codes, cut into sub-blocks here).
struct RawGif {
  int screenWidth = 1, screenHeight = 1;
  std::vector<std::array<std::uint8_t, 3>> colours{{0, 0, 0}, {255, 255, 255}};  // 2, 4, ... 256 entries
  int left = 0, top = 0, frameWidth = 1, frameHeight = 1;
  bool interlaced = false;
  std::uint8_t codeSize = 2;
  std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> RawGifFile(const RawGif& gif) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  const auto u16 = [&](int v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  int tableBits = 1;
  while ((std::size_t{1} << tableBits) < gif.colours.size()) ++tableBits;
  u16(gif.screenWidth);
  u16(gif.screenHeight);
  out.push_back(static_cast<std::uint8_t>(0x80 | 0x70 | (tableBits - 1)));  // global table, 8 bits of colour
  out.push_back(0);                                                          // background index
  out.push_back(0);                                                          // aspect ratio
  for (std::size_t i = 0; i < (std::size_t{1} << tableBits); ++i) {
    const std::array<std::uint8_t, 3> c = i < gif.colours.size() ? gif.colours[i] : std::array<std::uint8_t, 3>{};
    out.insert(out.end(), c.begin(), c.end());
  }
  out.push_back(0x2C);  // image descriptor
  u16(gif.left);
  u16(gif.top);
  u16(gif.frameWidth);
  u16(gif.frameHeight);
  out.push_back(gif.interlaced ? 0x40 : 0x00);
  out.push_back(gif.codeSize);
  for (std::size_t at = 0; at < gif.data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, gif.data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), gif.data.begin() + static_cast<std::ptrdiff_t>(at),
               gif.data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);     // end of the image's data
  out.push_back(0x3B);  // trailer
  return out;
}

}  // namespace tarnwick::testing
