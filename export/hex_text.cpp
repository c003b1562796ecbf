#include "export/hex_text.h"

#include <bit>
#include <vector>

#include "picture/simd.h"

#if defined(TARNWICK_SSE2_PATHS)
#include <emmintrin.h>
#endif

namespace tarnwick::exporting::hex {

namespace {

// A text of 8 characters as the word whose bytes in memory they are.
constexpr std::uint64_t TextWord(const std::array<char, 8>& text) {
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
    word |= std::uint64_t{static_cast<unsigned char>(text[k])} << shift;
  }
  return word;
}

// The text of every byte value, "0xHH, ", in the first 6 bytes of a word: stored whole, 8 bytes
// at a time, each text's 2 spare bytes are overwritten by the next one.
constexpr std::array<std::uint64_t, 256> kByteTexts = [] {
  std::array<std::uint64_t, 256> texts{};
  for (std::size_t v = 0; v < texts.size(); ++v) {
    texts[v] = TextWord({'0', 'x', kHexPairs[v][0], kHexPairs[v][1], ',', ' ', '\0', '\0'});
  }
  return texts;
}();

// The two digits of every byte value as the 16-bit word whose bytes in memory they are.
constexpr std::array<std::uint16_t, 256> kPairWords = [] {
  std::array<std::uint16_t, 256> words{};
  for (std::size_t v = 0; v < words.size(); ++v) {
    const auto high = static_cast<unsigned char>(kHexPairs[v][0]);
    const auto low = static_cast<unsigned char>(kHexPairs[v][1]);
    words[v] = static_cast<std::uint16_t>(std::endian::native == std::endian::little ? high | low << 8 : high << 8 | low);
  }
  return words;
}();

// The eight digits of a 32-bit value laid out low byte first, as the word whose bytes in memory
// they are: the high byte's digits first.
inline std::uint64_t EightDigits(const std::uint8_t* value) {
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t shift = std::endian::native == std::endian::little ? 16 * k : 16 * (3 - k);
    word |= std::uint64_t{kPairWords[value[3 - k]]} << shift;
  }
  return word;
}

#if defined(TARNWICK_SSE2_PATHS)
// The digits of four 32-bit values laid out low byte first, 16 bytes: the first two values' eight
// digits each in `first`, the others' in `second`, the high byte's digits first. A few operations
// on all 32 digits at once, where a lookup a byte leaves the writer waiting on its loads.
void SixteenBytesDigits(const std::uint8_t* values, __m128i& first, __m128i& second) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
  // Each value's bytes from the high one: its two halves exchanged, then the bytes of each half.
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
  const __m128i low = _mm_and_si128(v, nibble);
  // A nibble n is '0' + n, and 7 more from 10 on ('A' is '9' + 8).
  const auto digits = [](__m128i n) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
  };
  first = digits(_mm_unpacklo_epi8(high, low));
  second = digits(_mm_unpackhi_epi8(high, low));
}
#endif

// The four upper-case digits of every 16-bit value, as the bytes of a word: one lookup a value
// instead of two, for the RGB565 layouts (256 KiB, made on first use).
const std::array<std::uint32_t, 65536>& FourDigits() {
  static const auto* digits = [] {
    auto* table = new std::array<std::uint32_t, 65536>;
    for (std::size_t v = 0; v < table->size(); ++v) {
      const char text[4] = {kHexDigits[v >> 12], kHexDigits[v >> 8 & 15], kHexDigits[v >> 4 & 15], kHexDigits[v & 15]};
      std::memcpy(&(*table)[v], text, 4);
    }
    return table;
  }();
  return *digits;
}

// "0x...., " with the four digits left 0. The digits' word shifted left by 16 bits lands in bytes 2
// to 5 of it on either byte order.
constexpr std::uint64_t kValueTextFrame = TextWord({'0', 'x', '\0', '\0', '\0', '\0', ',', ' '});

// Bytes each value's text may write past its end (the spare bytes of kByteTexts).
constexpr std::size_t kSpareChars = 2;

// `count` values of `Bytes` bytes from a line laid out low byte first, each "0x", its upper-case
// digits and ", ".
template <std::size_t Bytes>
char* PutValueTexts(char* out, const std::uint8_t* values, std::size_t count) {
  if constexpr (Bytes == 1) {
    for (std::size_t i = 0; i < count; ++i, out += 6) std::memcpy(out, &kByteTexts[values[i]], 8);
  } else if constexpr (Bytes == 2) {
    // One lookup of the four digits and one store of the whole text.
    const std::uint32_t* const digits = FourDigits().data();
    for (std::size_t i = 0; i < count; ++i, out += 8, values += 2) {
      const std::uint64_t text = kValueTextFrame | std::uint64_t{digits[values[0] | values[1] << 8]} << 16;
      std::memcpy(out, &text, 8);
    }
  } else {
    static_assert(Bytes == 4);
    // Two stores a value: its eight digits, then ", " with the "0x" of the next value in its spare
    // bytes (the first value's "0x" is stored on its own).
    std::memcpy(out, "0x", 2);
    std::size_t i = 0;
#if defined(TARNWICK_SSE2_PATHS)
    for (; i + 4 <= count; i += 4, out += 48, values += 16) {
      __m128i digits[2];
      SixteenBytesDigits(values, digits[0], digits[1]);
      for (int k = 0; k < 2; ++k) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 24 * k + 2), digits[k]);
        std::memcpy(out + 24 * k + 10, ", 0x", 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 24 * k + 14), _mm_unpackhi_epi64(digits[k], digits[k]));
        std::memcpy(out + 24 * k + 22, ", 0x", 4);
      }
    }
#endif
    for (; i < count; ++i, out += 12, values += 4) {
      const std::uint64_t digits = EightDigits(values);
      std::memcpy(out + 2, &digits, 8);
      std::memcpy(out + 10, ", 0x", 4);
    }
  }
  return out;
}

}  // namespace

void PutValues(TextSink& sink, const std::uint8_t* values, std::size_t count, std::size_t valueBytes) {
  const std::size_t chars = 4 + 2 * valueBytes;
  for (std::size_t x = 0; x < count;) {
    if (sink.Room() < chars + kSpareChars) sink.Drain();
    const std::size_t n = std::min(count - x, (sink.Room() - kSpareChars) / chars);
    const std::uint8_t* from = values + x * valueBytes;
    sink.pos = valueBytes == 4   ? PutValueTexts<4>(sink.pos, from, n)
               : valueBytes == 2 ? PutValueTexts<2>(sink.pos, from, n)
                                 : PutValueTexts<1>(sink.pos, from, n);
    x += n;
  }
}

void PutLines(TextSink& sink, const LaidOutPicture& picture, std::string_view start, std::size_t keptAfterLine,
              std::string_view end) {
  const std::size_t lines = picture.lines();
  const std::size_t count = picture.valuesPerLine();
  // One line's values at a time, laid out where they stay in the cache until they are put.
  std::vector<std::uint8_t> values(picture.lineBytes());
  LaidOutPicture::Lines laid = picture.Read();
  for (std::size_t i = 0; i < lines; ++i) {
    sink.Put(start);
    if (count > 0) {
      laid.LineBytes(i, values.data());
      PutValues(sink, values.data(), count, picture.valueBytes());
      // The line's last value was put just now, so it is still in the window.
      sink.pos -= i + 1 == lines ? 2 : 2 - keptAfterLine;
    }
    sink.Put(end);
  }
}

}  // namespace tarnwick::exporting::hex
