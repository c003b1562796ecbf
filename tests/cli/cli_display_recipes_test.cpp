// The recipes of docs/displays.md, byte for byte: each writes pictures of many sizes as C headers
// and binary files, and a C program built with warnings as errors walks them as that display
// library's drawing loop does (tests/cli/display_walkers.c); every pixel it shows must be the
// picture's. Then every layout of every kind of picture in every container, through the command
// line, against the layouts' bytes worked out pixel by pixel, and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// CMake's find_program leaves a value ending in NOTFOUND when it finds nothing, so such a value
// counts as no compiler, just like an empty one. The two walker tests then skip instead of failing
// on a machine that has no C compiler.
bool Found(std::string_view compiler) { return !compiler.empty() && !compiler.ends_with("NOTFOUND"); }

// What a recipe's library shows at a pixel, as the walker prints it.
enum class Shows {
  White,   // 1 where the pixel is the picture's lighter colour, else 0
  Black,   // 1 where it is the darker one
  Colour,  // the colour through RGB565: 0xRRGGBB with the low 3, 2, 3 bits 0
  Grey4,   // (R + G + B) div 3, its high 4 bits
  Grey8,   // (R + G + B) div 3, two digits
};

// Where the panel shows bits outside the picture: the free bits of each row's last byte (whole
// bytes sent), or the rows below the picture in the last page (a frame buffer filled whole).
enum class Pad { None, Columns, Rows };

// The depth of the picture a case starts from. PictureOfKind turns Mono into 1 bpp with two
// colours, Sixteen into 4 bpp with a 16-entry table, and Colour into 24 bpp with no table.
enum class Kind { Mono, Sixteen, Colour };

// One row of kRecipes, which drives one run of the DisplayRecipes test. The options common to both
// outputs stand apart from the C header's own, because the command line refuses --progmem and
// --palette for a binary file and the second run would fail.
struct Recipe {
  // This also becomes the GoogleTest parameter name, so it must be unique in the table and hold
  // nothing but letters, digits and underscores.
  const char* name;  // the walker's name in display_walkers.c
  Kind kind;
  std::vector<std::string> options;  // for both outputs
  std::vector<std::string> cOnly;    // for the C header only
  Shows shows;
  Pad pad;
  // With Pad::None it stays 0 and is not read, since Expected then walks no bit outside the
  // picture. Otherwise it is the raw bit: both gxepd2 rows pad with white, yet white is '1' under
  // --one-is white and '0' under --one-is black.
  char padShows;  // what the walker prints for a bit outside the picture
};

const Recipe kRecipes[] = {
    {"adafruit_drawBitmap", Kind::Mono, {"--one-is", "white"}, {"--progmem"}, Shows::White, Pad::None, 0},
    {"u8g2_drawXBMP", Kind::Mono, {"--layout", "rows-lsb", "--one-is", "white"}, {"--progmem"}, Shows::White, Pad::None, 0},
    {"u8g2_drawBitmap", Kind::Mono, {"--layout", "rows", "--one-is", "white"}, {}, Shows::White, Pad::None, 0},
    {"ssd1306_pages", Kind::Mono, {"--layout", "pages", "--one-is", "white"}, {}, Shows::White, Pad::None, 0},
    {"tft_espi_pushImage_swapBytes", Kind::Colour, {"--layout", "rgb565"}, {}, Shows::Colour, Pad::None, 0},
    {"tft_espi_pushImage", Kind::Colour, {"--layout", "rgb565-swapped"}, {}, Shows::Colour, Pad::None, 0},
    {"tft_espi_sprite4", Kind::Sixteen, {}, {"--palette", "rgb565"}, Shows::Colour, Pad::None, 0},
    {"lvgl_rgb565", Kind::Sixteen, {"--layout", "rgb565"}, {}, Shows::Colour, Pad::None, 0},
    {"lvgl_rgb565_swap", Kind::Colour, {"--layout", "rgb565-swapped"}, {}, Shows::Colour, Pad::None, 0},
    {"grey4_oled", Kind::Colour, {"--layout", "grey4"}, {}, Shows::Grey4, Pad::None, 0},
    {"epaper_one_white", Kind::Mono, {"--layout", "rows", "--one-is", "white"}, {}, Shows::White, Pad::None, 0},
    {"epaper_one_black", Kind::Mono, {"--layout", "rows", "--one-is", "black"}, {}, Shows::Black, Pad::None, 0},
    {"gxepd2_writeImage", Kind::Mono, {"--one-is", "white", "--padding", "white"}, {}, Shows::White, Pad::Columns, '1'},
    {"gxepd2_writeImage_invert", Kind::Mono, {"--one-is", "black", "--padding", "white"}, {}, Shows::Black, Pad::Columns,
     '0'},
    {"ssd1306_framebuffer", Kind::Mono, {"--layout", "pages", "--one-is", "white", "--padding", "black"}, {}, Shows::White,
     Pad::Rows, '0'},
    {"adafruit_drawGrayscaleBitmap", Kind::Colour, {"--layout", "grey8"}, {}, Shows::Grey8, Pad::None, 0},
    {"adafruit_drawRGBBitmap", Kind::Colour, {"--layout", "rgb565"}, {"--progmem"}, Shows::Colour, Pad::None, 0},
};

// The recipe's name for test names and messages.
void PrintTo(const Recipe& recipe, std::ostream* os) { *os << recipe.name; }

struct Size {
  int w, h;
};

// Thirty sizes around the byte edges. At 1 bpp the widths 7, 8 and 9 take 1, 1 and 2 bytes a row,
// and 13 leaves three free bits in its second byte; the heights 7, 8 and 9 do the same to pages.
// Odd widths also leave half a byte free at 4 bpp.
std::vector<Size> Sizes() {
  std::vector<Size> sizes;
  for (const int w : {1, 7, 8, 9, 13, 128}) {
    for (const int h : {1, 7, 8, 9, 64}) sizes.push_back({w, h});
  }
  return sizes;
}

// The name, such as w9h8, is the BMP's stem, the prefix of the C identifiers written from it and
// the key of the expected results. It therefore has to start with a letter and differ for each
// size.
std::string NameOf(Size s) { return "w" + std::to_string(s.w) + "h" + std::to_string(s.h); }

// Random pixels of a kind. 1 bpp pictures take turns between tables where index 1 is the lighter
// colour and tables where it is the darker one, so that --one-is must flip some and keep others.
TBitmap PictureOfKind(Kind kind, Size s, std::mt19937& random) {
  // Both bounds of a uniform_int_distribution are inclusive, so these give 0 to 1, 0 to 15 and 0
  // to 255. The 32-bit result type lets a channel be shifted left by 16 without overflow.
  std::uniform_int_distribution<std::uint32_t> bit(0, 1), index(0, 15), channel(0, 255);
  switch (kind) {
    case Kind::Mono: {
      // Entries are red, green, blue and flags. The two colours of a table must differ in the sum
      // of their channels, since Expected decides which is lighter by comparing those sums: here 0
      // and 765, 765 and 0, 128 and 510, 720 and 48.
      static const TPaletteEntries tables[] = {{{0, 0, 0, 0}, {255, 255, 255, 0}},
                                               {{255, 255, 255, 0}, {0, 0, 0, 0}},
                                               {{0, 0, 128, 0}, {255, 255, 0, 0}},
                                               {{240, 240, 240, 0}, {16, 16, 16, 0}}};
      // An even w + h picks a table whose index 1 is the lighter colour, an odd one a table whose
      // index 1 is the darker. A 9 x 8 picture gives 17 % 4 = 1, so its index 0 is white.
      const TPaletteEntries& table = tables[static_cast<std::size_t>(s.w + s.h) % 4];
      return PictureOf(pf1bit, s.w, s.h, table, [&](int, int) { return bit(random); });
    }
    case Kind::Sixteen: {
      // The sixteen colours are drawn before the pixels and may repeat. That does no harm, because
      // the 4 bpp checks compare colours and not indices.
      TPaletteEntries table;
      for (int i = 0; i < 16; ++i) {
        table.push_back({static_cast<std::uint8_t>(channel(random)), static_cast<std::uint8_t>(channel(random)),
                         static_cast<std::uint8_t>(channel(random)), 0});
      }
      return PictureOf(pf4bit, s.w, s.h, table, [&](int, int) { return index(random); });
    }
    case Kind::Colour:
      return PictureOf(pf24bit, s.w, s.h, {},
                       [&](int, int) { return channel(random) << 16 | channel(random) << 8 | channel(random); });
  }
  // Each enumerator returns inside the switch; this gives the function a value on the path after
  // it.
  return {};
}

// The colour of a pixel of a 1, 4 or 24 bpp picture.
Rgb ColourOf(const TBitmap& picture, int x, int y) {
  // A 24 bpp picture holds its colours in the pixels and has no table to look in. For the other
  // depths at() throws on an index beyond the table instead of reading past its end.
  if (picture.PixelFormat() == pf24bit) return ColourAt(picture, x, y);
  const tagPALETTEENTRY e = PaletteOf(picture).at(PixelAt(picture, x, y));
  return {e.peRed, e.peGreen, e.peBlue};
}

// The plain sum, 0 to 765, widened to unsigned before adding. Divided by 3 it is the grey of the
// average rule: (255, 255, 0) gives 510 / 3 = 170, or 0xAA.
unsigned Lightness(Rgb c) { return unsigned{c.r} + c.g + c.b; }

// What the walker must print for the picture: every pixel, rows from the top, and what the panel
// shows outside the picture.
std::string Expected(const TBitmap& picture, const Recipe& recipe) {
  const Shows shows = recipe.shows;
  std::string pixels;
  // Six hexadecimal digits and the terminating zero need 7 characters, so the longest output below
  // fits.
  char digits[8];
  const TPaletteEntries table = PaletteOf(picture);
  const int w = picture.Width(), h = picture.Height();
  // Rounds the width up to whole bytes when the walker also prints the free bits: 9 becomes 16,
  // while 8 stays 8 and has no padding to print.
  const int columns = recipe.pad == Pad::Columns ? (w + 7) / 8 * 8 : w;
  // The same rounding for pages, where the rows below the picture are printed too: a height of 9
  // is walked as 16 rows.
  const int rows = recipe.pad == Pad::Rows ? (h + 7) / 8 * 8 : h;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      // This has to come before the colour is read, because such a position has no pixel in the
      // picture.
      if (x >= w || y >= h) {
        pixels += recipe.padShows;
        continue;
      }
      const Rgb c = ColourOf(picture, x, y);
      switch (shows) {
        case Shows::White:
        case Shows::Black: {
          // Whether the bit is 1 depends on the colour behind the index and not on the index
          // itself, which is what --one-is promises. With two entries in the table, 1 - index is
          // the other colour.
          const std::uint32_t index = PixelAt(picture, x, y);
          const auto lightness = [&](std::uint32_t i) {
            return unsigned{table.at(i).peRed} + table.at(i).peGreen + table.at(i).peBlue;
          };
          // With the table of 720 and 48, a pixel of index 1 is the darker one, so lighter is
          // false: Shows::White prints '0' for it and Shows::Black prints '1'.
          const bool lighter = lightness(index) > lightness(1 - index);
          pixels += (lighter == (shows == Shows::White)) ? '1' : '0';
          break;
        }
        case Shows::Colour:
          // Clearing the low bits gives the colour that survives a trip through 5, 6 and 5 bits:
          // white, FFFFFF, is expected as F8FCF8.
          std::snprintf(digits, sizeof digits, "%06X",
                        Rrggbb({static_cast<std::uint8_t>(c.r & 0xF8), static_cast<std::uint8_t>(c.g & 0xFC),
                                static_cast<std::uint8_t>(c.b & 0xF8)}));
          pixels += digits;
          break;
        // The average is at most 255, so its high 4 bits index the 16 digits: 170 >> 4 is 10,
        // printed as A.
        case Shows::Grey4: pixels += "0123456789ABCDEF"[(Lightness(c) / 3) >> 4]; break;
        case Shows::Grey8:
          std::snprintf(digits, sizeof digits, "%02X", Lightness(c) / 3);
          pixels += digits;
          break;
      }
    }
  }
  return pixels;
}

// The first pixel where two walks differ, for the failure message.
std::string FirstDifference(const std::string& actual, const std::string& expected, Size s, Shows shows) {
  // The characters Expected writes for one pixel. The comparison below steps by this number, so a
  // differing colour is reported whole and not from the middle of its digits.
  const std::size_t digits = shows == Shows::Colour ? 6 : shows == Shows::Grey8 ? 2 : 1;
  // Walks of different length cannot be paired pixel by pixel, so the message quotes the start of
  // what was printed. substr cuts at the end of a shorter string, and an empty one is fine.
  if (actual.size() != expected.size()) return "printed " + actual.substr(0, 80);
  for (std::size_t i = 0; i < expected.size(); i += digits) {
    if (actual.compare(i, digits, expected, i, digits) != 0) {
      const std::size_t pixel = i / digits;
      return "pixel (" + std::to_string(pixel % static_cast<std::size_t>(s.w)) + ", " +
             std::to_string(pixel / static_cast<std::size_t>(s.w)) + ") shows " + actual.substr(i, digits) +
             ", the picture has " + expected.substr(i, digits);
    }
  }
  return {};
}

class DisplayRecipes : public CliTest, public ::testing::WithParamInterface<Recipe> {
 protected:
  // Writes NAME.h and NAME.bin of every picture into `out`.
  void WriteOutputs(const Recipe& recipe, const std::vector<fs::path>& pictures, const fs::path& out) const {
    // Two runs of the command line over the same pictures. The walker test later wants each
    // picture twice, once from each of these outputs.
    for (const char* format : {"c", "bin"}) {
      std::vector<std::string> args = {"hex"};
      for (const fs::path& p : pictures) args.push_back(p.string());
      args.insert(args.end(), {"--out-dir", out.string(), "--format", format});
      args.insert(args.end(), recipe.options.begin(), recipe.options.end());
      if (std::string_view(format) == "c") args.insert(args.end(), recipe.cOnly.begin(), recipe.cOnly.end());
      const ProgramRun run = Cli(args);
      // A failed ASSERT returns from this helper but not from the test that called it, so the
      // caller must look at HasFatalFailure before it uses the files.
      ASSERT_EQ(run.exitCode, 0) << CommandLine(args) << "\n" << run.err;
    }
  }
};

// Saves one picture per size and works out what the walker must print, has the command line write
// the headers and binary files, generates images.h to list them, then compiles and runs the walker
// and compares its lines by picture name.
TEST_P(DisplayRecipes, TheLibrarysDrawingLoopShowsEveryPixelOfThePicture) {
  if (!Found(TARNWICK_C_COMPILER)) GTEST_SKIP() << "no C compiler";
  const Recipe& recipe = GetParam();
  // A fixed seed makes a failure repeatable with the same standard library. The distributions may
  // give other numbers in another library, which is harmless because the expected text is computed
  // from the picture just made.
  std::mt19937 random(20261216);
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::vector<fs::path> paths;
  // Keyed by the picture's name, as the walker prints it. The size is kept beside the text for the
  // failure message.
  std::map<std::string, std::pair<Size, std::string>> expected;
  std::string images = "static const struct image images[] = {\n";
  std::string includes;
  for (const Size s : Sizes()) {
    const std::string name = NameOf(s);
    const TBitmap picture = PictureOfKind(recipe.kind, s, random);
    SaveBmp(picture, dir_ / (name + ".bmp"));
    paths.push_back(dir_ / (name + ".bmp"));
    expected[name] = {s, Expected(picture, recipe)};
    std::string upper = name;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    includes += "#include \"" + name + ".h\"\n";
    // One initializer per picture: for w9h8 it names W9H8_WIDTH, W9H8_HEIGHT, W9H8_ROW_WORDS and
    // w9h8_pixels, so a header that lacks one of them fails the build. The order must match the
    // members of struct image in the walker. The palette is NULL unless the recipe asks for one
    // with --palette.
    images += "  {\"" + name + "\", " + upper + "_WIDTH, " + upper + "_HEIGHT, " + upper + "_ROW_WORDS, " + name +
              "_pixels, sizeof " + name + "_pixels, " +
              (std::ranges::count(recipe.cOnly, "--palette") != 0 ? name + "_palette" : std::string("NULL")) + "},\n";
  }
  WriteOutputs(recipe, paths, out);
  // Without this the test would go on to compile against headers that were not written.
  if (HasFatalFailure()) return;
  // It goes beside the generated headers, so the single -I for that directory finds both.
  WriteFileText(out / "images.h", includes + "\n" + images + "};\n");

  const fs::path walkers = fs::path(TARNWICK_TEST_DATA_DIR).parent_path() / "cli" / "display_walkers.c";
  // With -Werror and -pedantic, a generated header that draws a warning in C99 fails the test just
  // as a wrong pixel does.
  const ProgramRun build =
      cli_testing::RunProgram(TARNWICK_C_COMPILER, {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-I",
                                                    out.string(), "-o", (out / "walkers").string(), walkers.string()});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  // The recipe's name tells the walker which drawing loop to run, and the directory is where the
  // outputs were written.
  const ProgramRun run = cli_testing::RunProgram((out / "walkers").string(), {recipe.name, out.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::map<std::string, int> walked;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, source, pixels;
    words >> name >> source;
    // The rest of the line after the name and the source is the walk. Skipping white space first
    // keeps the separating blank out of the comparison.
    std::getline(words >> std::ws, pixels);
    SCOPED_TRACE(name + " " + source);
    // Stops on a name that is not among the pictures, since at() below would throw.
    ASSERT_TRUE(expected.contains(name));
    const auto& [size, want] = expected.at(name);
    // EXPECT_EQ would print both strings, and a 128 x 64 picture in colour is 128 * 64 * 6 = 49152
    // characters. EXPECT_TRUE lets the message give just the first difference.
    EXPECT_TRUE(pixels == want) << FirstDifference(pixels, want, size, recipe.shows);
    ++walked[name];
  }
  // Counting catches a walker that leaves a picture out, which the loop above cannot notice. For a
  // name that was not printed, walked[name] creates a 0 and the check fails.
  for (const auto& [name, e] : expected) EXPECT_EQ(walked[name], 2) << name << ": the header and the binary file";
}

// Names each test after its recipe. Without this function GoogleTest would number them, and a
// changed order in the table would rename them.
INSTANTIATE_TEST_SUITE_P(Recipes, DisplayRecipes, ::testing::ValuesIn(kRecipes),
                         [](const ::testing::TestParamInfo<Recipe>& info) { return std::string(info.param.name); });

// LVGL's images: the C file of every format compiled against a stand-in lvgl.h that declares the
// types as LVGL 8 or 9 does, and the binary file's header read back into the same types; a C
// program walks both as LVGL reads them (tests/cli/lvgl_walkers.c), and every header field and
// every pixel must be the picture's.
struct LvglCase {
  const char* name;
  const char* version;               // --lvgl
  Kind kind;
  std::vector<std::string> options;
  bool swap16;                       // LVGL 8 built with LV_COLOR_16_SWAP 1
  unsigned cf;                       // the colour format's value in that version's headers
};

// GoogleTest finds this by argument-dependent lookup and prints the name, where it would otherwise
// dump the bytes of the struct.
void PrintTo(const LvglCase& c, std::ostream* os) { *os << c.name; }

// LVGL 8 has one value, 4, for both byte orders of RGB565, because the order is a build setting
// there and not a format; swap16 carries it to the compiler. In LVGL 9 the two orders are the
// formats 0x12 and 0x1B. The 16-colour L8 row checks that the grey comes from the palette colours
// and not from the indices.
const LvglCase kLvglCases[] = {
    {"v9_I1", "9", Kind::Mono, {"--one-is", "white", "--padding", "white"}, false, 0x07},
    {"v9_I4", "9", Kind::Sixteen, {}, false, 0x09},
    {"v9_RGB565", "9", Kind::Colour, {"--layout", "rgb565"}, false, 0x12},
    {"v9_RGB565_SWAPPED", "9", Kind::Colour, {"--layout", "rgb565-swapped"}, false, 0x1B},
    {"v9_L8", "9", Kind::Colour, {"--layout", "grey8"}, false, 0x06},
    {"v9_L8_of_16_colours", "9", Kind::Sixteen, {"--layout", "grey8"}, false, 0x06},
    {"v8_INDEXED_1BIT", "8", Kind::Mono, {}, false, 7},
    {"v8_INDEXED_4BIT", "8", Kind::Sixteen, {}, false, 9},
    {"v8_TRUE_COLOR", "8", Kind::Sixteen, {"--layout", "rgb565"}, false, 4},
    {"v8_TRUE_COLOR_16_SWAP", "8", Kind::Colour, {"--layout", "rgb565-swapped"}, true, 4},
};

// The header fields and pixels the walker must print for a picture.
std::string LvglExpected(const TBitmap& picture, const LvglCase& c) {
  const int w = picture.Width(), h = picture.Height();
  const bool indexed = c.cf == 0x07 || c.cf == 0x09 || c.cf == 7 || c.cf == 9;
  const bool grey = c.cf == 0x06;
  // Bytes per row with no extra alignment. A width of 13 gives 13 for grey, 26 for RGB565, 2 at 1
  // bpp and 7 at 4 bpp, the last byte being partly free in the indexed cases.
  const unsigned long stride = !indexed ? static_cast<unsigned long>(grey ? w : 2 * w)
                               : c.kind == Kind::Mono ? static_cast<unsigned long>((w + 7) / 8)
                                                      : static_cast<unsigned long>((w + 1) / 2);
  // An indexed image carries its palette in the same data, at 4 bytes an entry: 2 entries take 8
  // bytes and 16 take 64. A 13 x 9 picture at 4 bpp is thus 64 + 7 * 9 = 127 bytes.
  const unsigned long size = (indexed ? (c.kind == Kind::Mono ? 8 : 64) : 0) + stride * static_cast<unsigned long>(h);
  std::string text = "cf=" + std::to_string(c.cf) + " w=" + std::to_string(w) + " h=" + std::to_string(h) + " ";
  // The two versions have different header fields, and the stride is among those of version 9
  // alone. The names and their order must be those the walker prints, since the text is compared
  // as a whole.
  if (std::string_view(c.version) == "8") {
    text += "zero=0 reserved=0 ";
  } else {
    text += "magic=25 flags=0 stride=" + std::to_string(stride) + " reserved=0 ";
  }
  // The same number stands twice on purpose: the size the image declares must agree with the real
  // size of its data, which images.h passes as sizeof NAME_map.
  text += "size=" + std::to_string(size) + " map=" + std::to_string(size) + " ";
  char digits[8];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb p = ColourOf(picture, x, y);
      // Indexed images keep this full colour, because their palette is not reduced to 565 bits.
      // The branches below replace it for the other formats.
      unsigned long colour = Rrggbb(p);
      if (grey) {
        // Multiplying by 0x010101 repeats the level in all three channels: 0xAA becomes AAAAAA.
        colour = (Lightness(p) / 3) * 0x010101UL;
      } else if (!indexed) {
        colour = Rrggbb({static_cast<std::uint8_t>(p.r & 0xF8), static_cast<std::uint8_t>(p.g & 0xFC),
                         static_cast<std::uint8_t>(p.b & 0xF8)});
      }
      std::snprintf(digits, sizeof digits, "%06lX", colour);
      text += digits;
    }
  }
  return text;
}

class LvglImages : public CliTest, public ::testing::WithParamInterface<LvglCase> {};

// Works like the DisplayRecipes test, but the header fields are checked along with the pixels, and
// the compile flags depend on the LVGL version of the case.
TEST_P(LvglImages, LvglReadsEveryHeaderFieldAndEveryPixelOfThePicture) {
  if (!Found(TARNWICK_C_COMPILER)) GTEST_SKIP() << "no C compiler";
  const LvglCase& c = GetParam();
  std::mt19937 random(20261218);
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::vector<std::string> paths;
  std::map<std::string, std::string> expected;
  std::string includes;
  std::string images = "static const struct image images[] = {\n";
  for (const Size s : Sizes()) {
    const std::string name = NameOf(s);
    const TBitmap picture = PictureOfKind(c.kind, s, random);
    SaveBmp(picture, dir_ / (name + ".bmp"));
    paths.push_back((dir_ / (name + ".bmp")).string());
    expected[name] = LvglExpected(picture, c);
    // The generated C files are included and not compiled apart, so the whole NAME_map array is
    // visible where images.h takes its sizeof.
    includes += "#include \"" + name + ".c\"\n";
    images += "  {\"" + name + "\", &" + name + ", sizeof " + name + "_map},\n";
  }
  // --out-dir names them NAME.c and NAME.bin.
  for (const char* format : {"lvgl", "lvgl-bin"}) {
    std::vector<std::string> args = {"hex"};
    args.insert(args.end(), paths.begin(), paths.end());
    args.insert(args.end(), {"--out-dir", out.string(), "--format", format, "--lvgl", c.version});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    ASSERT_EQ(run.exitCode, 0) << CommandLine(args) << "\n" << run.err;
  }
  WriteFileText(out / "images.h", includes + "\n" + images + "};\n");

  const fs::path tests = fs::path(TARNWICK_TEST_DATA_DIR).parent_path() / "cli";
  const std::string v8 = std::string_view(c.version) == "8" ? "v8" : "v9";
  std::vector<std::string> compile = {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror",
                                      "-I", (tests / "lvgl_standin" / v8).string(), "-I", out.string()};
  if (v8 == "v8") compile.push_back("-DLVGL_V8");
  // Set for the rgb565-swapped case of version 8, whose header value is the same as that of the
  // unswapped one.
  if (c.swap16) compile.push_back("-DLV_COLOR_16_SWAP=1");
  compile.insert(compile.end(), {"-o", (out / "walkers").string(), (tests / "lvgl_walkers.c").string()});
  const ProgramRun build = cli_testing::RunProgram(TARNWICK_C_COMPILER, compile);
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const ProgramRun run = cli_testing::RunProgram((out / "walkers").string(), {out.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::map<std::string, int> walked;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, source, rest;
    words >> name >> source;
    std::getline(words >> std::ws, rest);
    SCOPED_TRACE(name + " " + source);
    ASSERT_TRUE(expected.contains(name));
    const std::string& want = expected.at(name);
    // The fields, then the first pixel that differs.
    const std::size_t fields = want.rfind(' ') + 1;
    // The pixels contain no blank, so the last blank in the expected text ends the fields.
    // Comparing that part on its own shows a wrong field in a short message, without thousands of
    // pixel digits.
    EXPECT_EQ(rest.substr(0, std::min(fields, rest.size())), want.substr(0, fields));
    EXPECT_TRUE(rest == want) << (rest.size() == want.size() ? "a pixel differs" : "printed " + rest.substr(0, 120));
    ++walked[name];
  }
  // Each picture must turn up twice, so a walker that stops early or skips one source fails here.
  for (const auto& [name, e] : expected) EXPECT_EQ(walked[name], 2) << name << ": the C file and the binary file";
}

INSTANTIATE_TEST_SUITE_P(Lvgl, LvglImages, ::testing::ValuesIn(kLvglCases),
                         [](const ::testing::TestParamInfo<LvglCase>& info) { return std::string(info.param.name); });

// What LVGL cannot hold is refused with exit status 2 before anything is written, as for the
// other layouts; what only one version cannot hold is written for the other.
TEST_F(CliTest, RefusesLvglImagesAVersionCannotHold) {
  std::mt19937 random(5);
  // One pixel wider than LVGL 8 allows, so it meets the limit exactly where it starts to apply.
  SaveBmp(PictureOfKind(Kind::Mono, {2048, 1}, random), Path("wide.bmp"));
  SaveBmp(PictureOfKind(Kind::Mono, {5, 3}, random), Path("p1.bmp"));
  SaveBmp(PictureOfKind(Kind::Colour, {5, 3}, random), Path("p24.bmp"));
  struct Case {
    std::vector<std::string> args;
    std::string err;  // empty: written
  };
  // The third case gives no --lvgl and is written, so the limit of 2047 does not hold for the
  // default version. The last case combines two obstacles: the 24 bpp picture does not fit pages
  // and LVGL has no pages format. The message about the picture's depth is the one expected.
  const Case cases[] = {
      {{"hex", "wide.bmp", "-o", "x.c", "--format", "lvgl", "--lvgl", "8"},
       "wide.bmp: LVGL 8 holds images of up to 2047 x 2047 pixels; this one is 2048 x 1"},
      {{"hex", "wide.bmp", "-o", "x.bin", "--format", "lvgl-bin", "--lvgl", "8"},
       "wide.bmp: LVGL 8 holds images of up to 2047 x 2047 pixels; this one is 2048 x 1"},
      {{"hex", "wide.bmp", "-o", "x.c", "--format", "lvgl"}, ""},
      {{"hex", "p1.bmp", "-o", "x.c", "--format", "lvgl", "--layout", "pages"},
       "p1.bmp: LVGL has no image format of the layout pages: --format lvgl takes rows (1 and 4 bpp pictures), "
       "rgb565, rgb565-swapped and grey8"},
      {{"hex", "p24.bmp", "-o", "x.c", "--format", "lvgl"},
       "p24.bmp: LVGL's images in the rows layout are indexed (1 and 4 bpp); this picture is 24 bpp: give "
       "--layout rgb565, rgb565-swapped or grey8"},
      {{"hex", "p24.bmp", "-o", "x.bin", "--format", "lvgl-bin", "--lvgl", "8", "--layout", "grey8"},
       "p24.bmp: LVGL 8 has no grey image format: give grey8 with --lvgl 9, or --layout rgb565"},
      {{"hex", "p24.bmp", "-o", "x.c", "--format", "lvgl", "--layout", "pages"},
       "p24.bmp: pages needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.args));
    const std::vector<std::string> before = FilesInDir();
    const ProgramRun run = Cli(c.args);
    if (c.err.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      // Argument 3 is the output name after -o, so a new case must keep that order of arguments.
      // Removing the file gives the next case, which may use the same name, a directory without
      // it.
      fs::remove(Path(c.args[3]));
      continue;
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "tarnwick-cli: " + c.err + "\n");
    // The same list of files as before the run shows that a refusal leaves no output behind, not
    // even an empty one.
    EXPECT_EQ(FilesInDir(), before);
  }
  // The version, --lvgl and --name are wrong here whatever the picture holds, so these go through
  // the check for refused command lines and not through the table above.
  ExpectRefusedCommandLine({"hex", "p1.bmp", "-o", "x.c", "--format", "lvgl", "--lvgl", "7"},
                           "--lvgl takes 8 or 9, not \"7\"");
  ExpectRefusedCommandLine({"hex", "p1.bmp", "-o", "x.h", "--format", "c", "--lvgl", "8"},
                           "--lvgl applies to --format lvgl and lvgl-bin");
  ExpectRefusedCommandLine({"hex", "p1.bmp", "-o", "x.bin", "--format", "lvgl-bin", "--name", "logo"},
                           "--name applies to --format c and lvgl");
}

// Every layout of every kind of picture in every container, through the command line: what is
// written is the layout's bytes, each 16- or 32-bit value little-endian in the binary file, the
// same values in the C header's array and (rows only) in the hex data file; what cannot be
// written is refused with exit status 2, and nothing is written.
class TarnwickCliLayouts : public CliTest {
 protected:
  // 9 x 10: rows end inside a byte and the last page inside its 8 rows.
  static constexpr int kWidth = 9, kHeight = 10;

  void SetUp() override {
    std::mt19937 random(7);
    // p1.bmp has to stay first: a later test takes pictures_[0] as the 1 bpp picture.
    pictures_ = {{"p1.bmp", PictureOfKind(Kind::Mono, {kWidth, kHeight}, random)},
                 {"p4.bmp", PictureOfKind(Kind::Sixteen, {kWidth, kHeight}, random)},
                 {"p24.bmp", PictureOfKind(Kind::Colour, {kWidth, kHeight}, random)}};
    for (const auto& [name, picture] : pictures_) SaveBmp(picture, Path(name));
  }

  // The bytes of a layout, pixel by pixel, as its description says them; the grey layouts' grey
  // level by the average rule or (`luma`) the luma.
  static Bytes ReferenceBytes(const TBitmap& picture, std::string_view layout, bool luma = false) {
    const int w = picture.Width(), h = picture.Height(), bits = picture.BitsPerPixel();
    Bytes bytes;
    // Low byte first, as the binary file stores 16-bit values: 0xFFE0 becomes E0 FF.
    const auto put16 = [&bytes](unsigned v) {
      bytes.push_back(static_cast<std::uint8_t>(v));
      bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    if (layout == "pages") {
      // Ten rows make (10 + 7) / 8 = 2 pages, so the 9 x 10 picture takes 2 * 9 = 18 bytes.
      for (int page = 0; page < (h + 7) / 8; ++page) {
        for (int x = 0; x < w; ++x) {
          unsigned byte = 0;
          // Bit k of a byte is the row k below the page's top: pixel (0, 9) is bit 1 of the first
          // byte of page 1. The test against h keeps the loop from reading below the picture and
          // leaves those bits 0.
          for (int k = 0; k < 8 && 8 * page + k < h; ++k) byte |= PixelAt(picture, x, 8 * page + k) << k;
          bytes.push_back(static_cast<std::uint8_t>(byte));
        }
      }
      return bytes;
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgb c = ColourOf(picture, x, y);
        // The luma adds 500 before dividing by 1000 to round to the nearest level, while the
        // average is cut off. Pure red gives 76745 / 1000 = 76 by the luma and 255 / 3 = 85 by the
        // average.
        const unsigned grey = luma ? (299u * c.r + 587u * c.g + 114u * c.b + 500) / 1000 : (unsigned{c.r} + c.g + c.b) / 3;
        // Five bits of red on top, six of green, five of blue: (255, 255, 0) gives 0xF800 | 0x07E0
        // = 0xFFE0.
        const unsigned rgb565 = (c.r & 0xF8u) << 8 | (c.g & 0xFCu) << 3 | c.b >> 3;
        if (layout == "rgb565") {
          put16(rgb565);
        } else if (layout == "rgb565-swapped") {
          // Swaps the value and not the output order: 0xFFE0 becomes 0xE0FF, which put16 then
          // writes as FF E0.
          put16((rgb565 & 0xFF) << 8 | rgb565 >> 8);
        } else if (layout == "grey8") {
          bytes.push_back(static_cast<std::uint8_t>(grey));
        } else if (layout == "rows" && bits == 24) {
          // These four bytes are one 32-bit little-endian word, so (1, 2, 3) appears in the C
          // header as 0x030201FF.
          bytes.insert(bytes.end(), {0xFF, c.r, c.g, c.b});
        } else {
          // Packed pixels: rows and rows-lsb (1 bpp: 8 a byte), rows (4 bpp) and grey4 (2 a byte).
          const int perByte = layout == "grey4" ? 2 : 8 / bits;
          const unsigned value = layout == "grey4" ? grey >> 4 : PixelAt(picture, x, y);
          const int slot = x % perByte;
          // 8 / perByte is the number of bits a pixel takes. The leftmost pixel goes to the top:
          // shifts 7 down to 0 at 8 a byte, then 4 and 0 at 2 a byte. In rows-lsb the slot itself
          // is the shift. The caller must not ask for rows-lsb at 24 bpp, where perByte would be
          // 0.
          const int shift = layout == "rows-lsb" ? slot : 8 - (8 / perByte) * (slot + 1);
          // The slot is 0 at the start of a row, so a row opens a new byte even if the last one
          // was not full. Nine pixels at 1 bpp take two bytes, with seven bits left 0.
          if (slot == 0) bytes.push_back(0);
          bytes.back() = static_cast<std::uint8_t>(bytes.back() | value << shift);
        }
      }
    }
    return bytes;
  }

  // The words "0x..." of `text` from `from` to `to`, each as its little-endian bytes.
  static Bytes WordsAsBytes(const std::string& text, std::size_t from, std::size_t to) {
    Bytes bytes;
    // find returns npos, the largest size_t, when no word is left. That is not below `to`, so the
    // loop also ends when `to` is the end of the text.
    for (std::size_t at = text.find("0x", from); at < to; at = text.find("0x", at)) {
      std::size_t end = at + 2;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      const std::uint32_t value =
          static_cast<std::uint32_t>(std::stoul(text.substr(at + 2, end - at - 2), nullptr, 16));
      // The number of digits sets the number of bytes, so leading zeros count: 0x07E0 gives E0 07,
      // and 0x00 gives one byte.
      for (std::size_t b = 0; b < (end - at - 2) / 2; ++b) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
      at = end;
    }
    return bytes;
  }

  std::vector<std::pair<std::string, TBitmap>> pictures_;
};

// Runs 3 pictures, 7 layouts and 3 formats, 63 command lines in all. The two kinds of refusal are
// sorted out first; what remains must be written and match ReferenceBytes, whichever way the file
// stores it.
TEST_F(TarnwickCliLayouts, WritesEveryLayoutAPictureFitsAndRefusesTheOthers) {
  const char* const layouts[] = {"rows", "rows-lsb", "pages", "rgb565", "rgb565-swapped", "grey4", "grey8"};
  for (const auto& [file, picture] : pictures_) {
    const int bits = picture.BitsPerPixel();
    for (const std::string layout : layouts) {
      for (const std::string format : {"hex", "c", "bin"}) {
        const std::string out = "out." + std::string(format == "hex" ? "txt" : format == "c" ? "h" : "bin");
        const std::vector<std::string> args = {"hex", file, "-o", out, "--format", format, "--layout", layout};
        SCOPED_TRACE(CommandLine(args));
        const std::vector<std::string> before = FilesInDir();
        const ProgramRun run = Cli(args);
        // This check stands before the one on depth because the command line answers in that
        // order: a 24 bpp picture with --format hex and pages is told about the format. The
        // message ends with the help line, which the refusals of a single picture below do not
        // have.
        if (format == "hex" && layout != "rows") {
          EXPECT_EQ(run.exitCode, 2);
          EXPECT_EQ(run.err,
                    "tarnwick-cli: the hex data file holds the rows layout only; --format c or --format bin "
                    "holds the layout " +
                        layout + "\nTry 'tarnwick-cli --help'.\n");
          EXPECT_EQ(FilesInDir(), before);
          continue;
        }
        if ((layout == "rows-lsb" || layout == "pages") && bits != 1) {
          EXPECT_EQ(run.exitCode, 2);
          EXPECT_EQ(run.err, "tarnwick-cli: " + file + ": " + layout + " needs a 1 bpp picture; this one is " +
                                 std::to_string(bits) + " bpp (convert it with --mono)\n");
          EXPECT_EQ(FilesInDir(), before);
          continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Without --grey the grey layouts use the average rule, so luma keeps its default here.
        const Bytes expected = ReferenceBytes(picture, layout);
        const std::string text = ReadFileText(Path(out));
        if (format == "bin") {
          EXPECT_EQ(ReadFileBytes(Path(out)), expected);
        } else if (format == "c") {
          const bool wide = layout == "rgb565" || layout == "rgb565-swapped";
          // The element type follows the size of the layout's values. The declaration searched for
          // below contains it, so a wrong type fails even if the values are right.
          const std::string type = wide ? "uint16_t" : layout == "rows" && bits == 24 ? "uint32_t" : "uint8_t";
          const std::size_t array =
              text.find("static const " + type + " " + std::filesystem::path(file).stem().string() + "_pixels[");
          ASSERT_NE(array, std::string::npos) << text;
          // Reading just between the braces of the pixel array keeps other hexadecimal words of
          // the header out of the comparison.
          EXPECT_EQ(WordsAsBytes(text, text.find('{', array), text.find("};", array)), expected);
        } else {
          // The pixel words follow this label. Starting there leaves out the 0x words that may
          // stand before it.
          const std::size_t rows = text.find("right-bottom pixel):\r\n");
          ASSERT_NE(rows, std::string::npos) << text;
          EXPECT_EQ(WordsAsBytes(text, rows, text.size()), expected);
        }
        // The next layout writes to the same name, and the lists of files compared around a
        // refusal should not depend on earlier rounds.
        std::filesystem::remove(Path(out));
      }
    }
  }
}

// --grey luma gives the grey layouts the luma of every pixel (of its palette colour at 1 and 4
// bpp); elsewhere it belongs to --mono alone.
TEST_F(TarnwickCliLayouts, GreyLayoutsTakeTheGreyRule) {
  for (const auto& [file, picture] : pictures_) {
    for (const std::string layout : {"grey4", "grey8"}) {
      // The same output name serves all six rounds, and --force lets each one replace the file of
      // the round before.
      const std::vector<std::string> args = {"hex",   file, "-o", "grey.bin", "--format", "bin", "--layout",
                                             layout, "--grey", "luma", "--force"};
      SCOPED_TRACE(CommandLine(args));
      const ProgramRun run = Cli(args);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(ReadFileBytes(Path("grey.bin")), ReferenceBytes(picture, layout, true));
    }
  }
  // --grey is accepted here with --16 and no --mono, because the grey8 layout of the hex output
  // uses it.
  const ProgramRun sixteen = Cli({"convert", "--16", "p24.bmp", "--hex", "g.bin", "--format", "bin", "--layout",
                                  "grey8", "--grey", "luma"});
  ASSERT_EQ(sixteen.exitCode, 0) << sixteen.err;
  const ProgramRun other = Cli({"hex", "p24.bmp", "-o", "x.bin", "--format", "bin", "--layout", "rgb565", "--grey", "luma"});
  EXPECT_EQ(other.exitCode, 2);
  EXPECT_EQ(other.err, "tarnwick-cli: --grey applies to --mono and the grey4 and grey8 layouts\nTry 'tarnwick-cli --help'.\n");
}

TEST_F(TarnwickCliLayouts, ConvertWritesTheConvertedPictureInTheLayout) {
  const ProgramRun mono =
      Cli({"convert", "--mono", "p24.bmp", "--hex", "mono.bin", "--format", "bin", "--layout", "pages"});
  ASSERT_EQ(mono.exitCode, 0) << mono.err;
  // The same conversion saved as a BMP supplies the pixels for the reference bytes. The test thus
  // checks the layout and does not depend on how --mono decides between black and white.
  ASSERT_EQ(Cli({"convert", "--mono", "p24.bmp", "--bmp", "mono.bmp"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Path("mono.bin")), ReferenceBytes(LoadedPicture(Path("mono.bmp")), "pages"));

  // --16 gives 4 bpp, which pages cannot hold.
  const std::vector<std::string> before = FilesInDir();
  const ProgramRun sixteen =
      Cli({"convert", "--16", "p24.bmp", "--hex", "x.bin", "--format", "bin", "--layout", "pages"});
  EXPECT_EQ(sixteen.exitCode, 2);
  EXPECT_EQ(sixteen.err,
            "tarnwick-cli: p24.bmp: pages needs a 1 bpp picture; this one is 4 bpp (convert it with --mono)\n");
  EXPECT_EQ(FilesInDir(), before);
}

// A picture that does not fit does not stop the others: p1.bin is written although two pictures
// are refused, and the exit status is still 2. The messages come in the order of the arguments,
// p24 before p4.
TEST_F(TarnwickCliLayouts, WritesThePicturesThatFitAndRefusesTheOthersWithStatus2) {
  const ProgramRun run =
      Cli({"hex", "p1.bmp", "p24.bmp", "p4.bmp", "--out-dir", "d", "--format", "bin", "--layout", "pages"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "tarnwick-cli: p24.bmp: pages needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)\n"
            "tarnwick-cli: p4.bmp: pages needs a 1 bpp picture; this one is 4 bpp (convert it with --mono)\n");
  EXPECT_EQ(ReadFileBytes(Path("d/p1.bin")), ReferenceBytes(pictures_[0].second, "pages"));
  EXPECT_FALSE(std::filesystem::exists(Path("d/p24.bin")));
  EXPECT_FALSE(std::filesystem::exists(Path("d/p4.bin")));
}

// The three formats must give the same refusal, as the rule concerns the picture's depth and not
// the way the file is written.
TEST_F(TarnwickCliLayouts, RefusesOneIsForPicturesOfMoreThanOneBit) {
  for (const std::string format : {"hex", "c", "bin"}) {
    for (const auto& [file, bits] : {std::pair<std::string, int>{"p4.bmp", 4}, {"p24.bmp", 24}}) {
      const std::vector<std::string> args = {"hex", file, "-o", "out", "--format", format, "--one-is", "white"};
      SCOPED_TRACE(CommandLine(args));
      const std::vector<std::string> before = FilesInDir();
      const ProgramRun run = Cli(args);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.err, "tarnwick-cli: " + file + ": --one-is applies to 1 bpp pictures; this one is " +
                             std::to_string(bits) + " bpp\n");
      EXPECT_EQ(FilesInDir(), before);
    }
  }
}

// Beside the refusals of cli_output_options_test.cpp.
TEST_F(TarnwickCliLayouts, RefusesLayoutOptionsThatDoNotApply) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // Each case breaks one rule of the options; the reason must match the rule that is expected to
  // speak. The refusals of --palette and --progmem outside --format c are why a Recipe keeps its
  // options for the C header apart.
  const Case cases[] = {
      {{"hex", "p1.bmp", "-o", "x", "--format", "c", "--layout", "rows", "--layout", "pages"},
       "option --layout is given twice"},
      {{"hex", "p1.bmp", "-o", "x", "--format", "raw"}, "unknown format \"raw\" (hex, c, bin, lvgl or lvgl-bin)"},
      {{"hex", "p4.bmp", "-o", "x", "--palette", "rgb565"}, "--palette applies to --format c"},
      {{"hex", "p1.bmp", "-o", "x", "--format", "bin", "--progmem"}, "--progmem applies to --format c"},
      {{"convert", "--mono", "p24.bmp", "--bmp", "x.bmp", "--format", "bin"},
       "--format applies to the hex output: give --hex OUT or --out-dir DIR"},
      {{"unhex", "x.txt", "-o", "x.bmp", "--layout", "pages"}, "option --layout does not apply to unhex"},
      {{"info", "p1.bmp", "--one-is", "white"}, "option --one-is does not apply to info"},
      {{"hex", "p1.bmp", "-o", "x", "--format", "bin", "--padding", "white"},
       "--padding needs --one-is white or black: which bit a colour is belongs to --one-is"},
      {{"hex", "p1.bmp", "-o", "x", "--one-is", "white", "--padding", "white"},
       "--padding applies to --format c, bin, lvgl or lvgl-bin; the hex data file's free bits are always 0"},
      {{"hex", "p1.bmp", "-o", "x", "--format", "c", "--one-is", "white", "--layout", "rgb565", "--padding", "black"},
       "--padding applies to the 1 bpp layouts rows, rows-lsb and pages; rgb565 has no bits outside the picture"},
      {{"hex", "p1.bmp", "-o", "x", "--format", "c", "--one-is", "white", "--padding", "grey"},
       "--padding takes white or black, not \"grey\""},
  };
  // One list taken around the whole loop is enough: if some case left a file behind, it would
  // still be there at the end.
  const std::vector<std::string> before = FilesInDir();
  for (const Case& c : cases) ExpectRefusedCommandLine(c.args, c.reason);
  EXPECT_EQ(FilesInDir(), before);
}

}  // namespace
}  // namespace tarnwick
