// Progressive JPEG files of a flat mid-grey picture (every coefficient zero), written byte by byte
// with any scan script, for pictures too large for a test to encode with libjpeg in good time.
// Each scan's data is as short as the format allows: a DC scan takes a bit a block, an AC scan a
// few runs of end-of-band codes whatever the picture's size. Such a file decodes to grey 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tarnwick::testing {

// One scan: its components (indices from 0), its band of coefficients Ss..Se, and the point
// transform Ah (0 for a first scan) and Al.
struct FlatScan {
  std::vector<int> components;
  int ss = 0, se = 0, ah = 0, al = 0;
};

struct FlatJpeg {
  int width = 8, height = 8;
  int components = 1;  // 1 grey; 3 YCbCr, all at full resolution
  std::vector<FlatScan> scans;
};

namespace flat_jpeg_detail {

// Entropy-coded bits, first bit highest, each 0xFF byte followed by a stuffed 0x00; the last byte
// is filled with 1 bits, as encoders do.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((bits >> i) & 1));
      if (++filled_ == 8) flushByte();
    }
  }
  // Many zero bits at once: whole zero bytes need no stuffing.
  void zeros(std::uint64_t count) {
    while (count > 0 && filled_ != 0) { put(0, 1); --count; }
    out_.insert(out_.end(), static_cast<std::size_t>(count / 8), 0);
    put(0, static_cast<int>(count % 8));
  }
  void finish() {
    while (filled_ != 0) put(1, 1);
  }

 private:
  void flushByte() {
    out_.push_back(byte_);
    if (byte_ == 0xFF) out_.push_back(0);
    byte_ = 0;
    filled_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::uint8_t byte_ = 0;
  int filled_ = 0;
};

inline void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// A Huffman table (`id`: class << 4 | number) whose symbols all have codes of `length` bits, the
// first symbol the code 0, the next 1, and so on.
inline void Dht(std::vector<std::uint8_t>& out, std::uint8_t id, int length, std::initializer_list<std::uint8_t> symbols) {
  out.insert(out.end(), {0xFF, 0xC4});
  Put16(out, static_cast<unsigned>(2 + 1 + 16 + symbols.size()));
  out.push_back(id);
  for (int n = 1; n <= 16; ++n) out.push_back(static_cast<std::uint8_t>(n == length ? symbols.size() : 0));
  out.insert(out.end(), symbols);
}

}  // namespace flat_jpeg_detail

inline std::vector<std::uint8_t> EncodeFlatJpeg(const FlatJpeg& jpeg) {
  using namespace flat_jpeg_detail;
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {0xFF, 0xD8});
  // Every quantisation step 1.
  out.insert(out.end(), {0xFF, 0xDB, 0, 67, 0});
  out.insert(out.end(), 64, 1);
  // The frame: progressive, 8 bits, every component at full resolution with table 0.
  out.insert(out.end(), {0xFF, 0xC2});
  Put16(out, static_cast<unsigned>(8 + 3 * jpeg.components));
  out.push_back(8);
  Put16(out, static_cast<unsigned>(jpeg.height));
  Put16(out, static_cast<unsigned>(jpeg.width));
  out.push_back(static_cast<std::uint8_t>(jpeg.components));
  for (int c = 0; c < jpeg.components; ++c) out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
  // DC table 0: the one difference a flat picture has, 0, coded as the single bit 0. AC table 0:
  // the runs of end-of-band EOB0..EOB14, four bits each.
  Dht(out, 0x00, 1, {0});
  Dht(out, 0x10, 4, {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0});
  const std::uint64_t blocksAcross = static_cast<std::uint64_t>(jpeg.width + 7) / 8;
  const std::uint64_t blocksDown = static_cast<std::uint64_t>(jpeg.height + 7) / 8;
  const std::uint64_t blocks = blocksAcross * blocksDown;  // of each component
  for (const FlatScan& scan : jpeg.scans) {
    out.insert(out.end(), {0xFF, 0xDA});
    Put16(out, static_cast<unsigned>(6 + 2 * scan.components.size()));
    out.push_back(static_cast<std::uint8_t>(scan.components.size()));
    for (const int c : scan.components) out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0x00});
    out.insert(out.end(), {static_cast<std::uint8_t>(scan.ss), static_cast<std::uint8_t>(scan.se),
                           static_cast<std::uint8_t>(scan.ah << 4 | scan.al)});
    BitWriter bits(out);
    if (scan.ss == 0) {
      // A first DC scan codes each block's difference (the bit 0); a refinement sends a bit a block.
      bits.zeros(blocks * scan.components.size());
    } else {
      // Runs of end-of-band over all blocks: EOBr covers 2^r plus r further bits of blocks.
      for (std::uint64_t left = blocks; left > 0;) {
        const std::uint64_t run = left < 32767 ? left : 32767;
        int r = 0;
        while ((std::uint64_t{2} << r) <= run) ++r;
        bits.put(static_cast<std::uint32_t>(r), 4);
        bits.put(static_cast<std::uint32_t>(run - (std::uint64_t{1} << r)), r);
        left -= run;
      }
    }
    bits.finish();
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// The scans of a hostile script: a first DC scan of all components, then, component by
// component and coefficient by coefficient, a first scan at the coarsest point transform (Al 13)
// and its thirteen refinements, up to `count` scans in all (883 for grey at most). Each scan
// costs a pass over the blocks it covers, and every one but the first is all but empty.
inline std::vector<FlatScan> EmptyScans(int components, int count) {
  std::vector<FlatScan> scans;
  FlatScan dc;
  for (int c = 0; c < components; ++c) dc.components.push_back(c);
  scans.push_back(dc);
  for (int c = 0; c < components; ++c) {
    for (int k = 1; k < 64; ++k) {
      for (int al = 13; al >= 0; --al) {
        if (static_cast<int>(scans.size()) >= count) return scans;
        scans.push_back({{c}, k, k, al == 13 ? 0 : al + 1, al});
      }
    }
  }
  return scans;
}

// The scans libjpeg's simple progression writes for grey: a DC scan, AC 1-5 and 6-63 at Al 2, their
// refinement to Al 1, the DC refinement, and the AC refinement to Al 0.
inline std::vector<FlatScan> SimpleProgression() {
  return {{{0}, 0, 0, 0, 1}, {{0}, 1, 5, 0, 2}, {{0}, 6, 63, 0, 2}, {{0}, 1, 63, 2, 1}, {{0}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0}};
}

}  // namespace tarnwick::testing
