// The recipes of docs/displays.md, byte for byte: each writes pictures of many sizes as C headers
// and binary files, and a C program built with warnings as errors walks them as that display
// library's drawing loop does (tests/cli/display_walkers.c); every pixel it shows must be the
// picture's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "export/c_header.h"
#include "export/binary_file.h"
#include "export/display_layout.h"
#include "export/hex_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

bool Found(std::string_view compiler) { return !compiler.empty() && !compiler.ends_with("NOTFOUND"); }

// What a recipe's library shows at a pixel, as the walker prints it.
enum class Shows {
  White,   // 1 where the pixel is the picture's lighter colour, else 0
  Black,   // 1 where it is the darker one
  Colour,  // the colour through RGB565: 0xRRGGBB with the low 3, 2, 3 bits 0
  Grey4,   // (R + G + B) div 3, its high 4 bits
};

enum class Kind { Mono, Sixteen, Colour };

struct Recipe {
  const char* name;  // the walker's name in display_walkers.c
  Kind kind;
  std::vector<std::string> options;  // for both outputs
  std::vector<std::string> cOnly;    // for the C header only
  Shows shows;
};

const Recipe kRecipes[] = {
    {"adafruit_drawBitmap", Kind::Mono, {"--one-is", "white"}, {"--progmem"}, Shows::White},
    {"u8g2_drawXBMP", Kind::Mono, {"--layout", "rows-lsb", "--one-is", "white"}, {"--progmem"}, Shows::White},
    {"u8g2_drawBitmap", Kind::Mono, {"--layout", "rows", "--one-is", "white"}, {}, Shows::White},
    {"ssd1306_pages", Kind::Mono, {"--layout", "pages", "--one-is", "white"}, {}, Shows::White},
    {"tft_espi_pushImage_swapBytes", Kind::Colour, {"--layout", "rgb565"}, {}, Shows::Colour},
    {"tft_espi_pushImage", Kind::Colour, {"--layout", "rgb565-swapped"}, {}, Shows::Colour},
    {"tft_espi_sprite4", Kind::Sixteen, {}, {"--palette", "rgb565"}, Shows::Colour},
    {"lvgl_rgb565", Kind::Sixteen, {"--layout", "rgb565"}, {}, Shows::Colour},
    {"lvgl_rgb565_swap", Kind::Colour, {"--layout", "rgb565-swapped"}, {}, Shows::Colour},
    {"grey4_oled", Kind::Colour, {"--layout", "grey4"}, {}, Shows::Grey4},
    {"epaper_one_white", Kind::Mono, {"--layout", "rows", "--one-is", "white"}, {}, Shows::White},
    {"epaper_one_black", Kind::Mono, {"--layout", "rows", "--one-is", "black"}, {}, Shows::Black},
};

// The recipe's name for test names and messages.
void PrintTo(const Recipe& recipe, std::ostream* os) { *os << recipe.name; }

struct Size {
  int w, h;
};

std::vector<Size> Sizes() {
  std::vector<Size> sizes;
  for (const int w : {1, 7, 8, 9, 13, 128}) {
    for (const int h : {1, 7, 8, 9, 64}) sizes.push_back({w, h});
  }
  return sizes;
}

std::string NameOf(Size s) { return "w" + std::to_string(s.w) + "h" + std::to_string(s.h); }

// Random pixels of a kind. 1 bpp pictures take turns between tables where index 1 is the lighter
// colour and tables where it is the darker one, so that --one-is must flip some and keep others.
TBitmap PictureOfKind(Kind kind, Size s, std::mt19937& random) {
  std::uniform_int_distribution<std::uint32_t> bit(0, 1), index(0, 15), channel(0, 255);
  switch (kind) {
    case Kind::Mono: {
      static const TPaletteEntries tables[] = {{{0, 0, 0, 0}, {255, 255, 255, 0}},
                                               {{255, 255, 255, 0}, {0, 0, 0, 0}},
                                               {{0, 0, 128, 0}, {255, 255, 0, 0}},
                                               {{240, 240, 240, 0}, {16, 16, 16, 0}}};
      const TPaletteEntries& table = tables[static_cast<std::size_t>(s.w + s.h) % 4];
      return PictureOf(pf1bit, s.w, s.h, table, [&](int, int) { return bit(random); });
    }
    case Kind::Sixteen: {
      TPaletteEntries table;
      for (int i = 0; i < 16; ++i) {
        table.push_back({static_cast<std::uint8_t>(channel(random)), static_cast<std::uint8_t>(channel(random)),
                         static_cast<std::uint8_t>(channel(random)), 0});
      }
      return PictureOf(pf4bit, s.w, s.h, table, [&](int, int) { return index(random); });
    }
    case Kind::Colour:
      return PictureOf(pf24bit, s.w, s.h, {}, [&](int, int) { return channel(random) << 16 | channel(random) << 8 | channel(random); });
  }
  return {};
}

// The colour of a pixel of a 1, 4 or 24 bpp picture.
Rgb ColourOf(const TBitmap& picture, int x, int y) {
  if (picture.PixelFormat() == pf24bit) return ColourAt(picture, x, y);
  const tagPALETTEENTRY e = PaletteOf(picture).at(PixelAt(picture, x, y));
  return {e.peRed, e.peGreen, e.peBlue};
}

unsigned Lightness(Rgb c) { return unsigned{c.r} + c.g + c.b; }

// What the walker must print for the picture: every pixel, rows from the top.
std::string Expected(const TBitmap& picture, Shows shows) {
  std::string pixels;
  char digits[8];
  const TPaletteEntries table = PaletteOf(picture);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgb c = ColourOf(picture, x, y);
      switch (shows) {
        case Shows::White:
        case Shows::Black: {
          const std::uint32_t index = PixelAt(picture, x, y);
          const auto lightness = [&](std::uint32_t i) {
            return unsigned{table.at(i).peRed} + table.at(i).peGreen + table.at(i).peBlue;
          };
          const bool lighter = lightness(index) > lightness(1 - index);
          pixels += (lighter == (shows == Shows::White)) ? '1' : '0';
          break;
        }
        case Shows::Colour:
          std::snprintf(digits, sizeof digits, "%06X", Rrggbb({static_cast<std::uint8_t>(c.r & 0xF8),
                                                              static_cast<std::uint8_t>(c.g & 0xFC),
                                                              static_cast<std::uint8_t>(c.b & 0xF8)}));
          pixels += digits;
          break;
        case Shows::Grey4: pixels += "0123456789ABCDEF"[(Lightness(c) / 3) >> 4]; break;
      }
    }
  }
  return pixels;
}

// The first pixel where two walks differ, for the failure message.
std::string FirstDifference(const std::string& actual, const std::string& expected, Size s, Shows shows) {
  const std::size_t digits = shows == Shows::Colour ? 6 : 1;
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
  // Until the command line takes layouts: the same outputs from the library.
  static void WriteOutputsThroughLibrary(const Recipe& recipe, const std::vector<fs::path>& pictures, const fs::path& out) {
    using namespace exporting;
    CHeaderOptions options;
    OneIs oneIs = OneIs::Stored;
    std::vector<std::string> all = recipe.options;
    all.insert(all.end(), recipe.cOnly.begin(), recipe.cOnly.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == "--layout") options.layout = *LayoutNamed(all[++i]);
      if (all[i] == "--one-is") oneIs = all[++i] == "white" ? OneIs::White : OneIs::Black;
      if (all[i] == "--palette") options.paletteRgb565 = all[++i] == "rgb565";
      if (all[i] == "--progmem") options.progmem = true;
    }
    for (const fs::path& p : pictures) {
      const TBitmap picture = WithOneAs(LoadedPicture(p), oneIs);
      const std::string name = p.stem().string();
      WriteFileText(out / (name + ".h"), FormatCHeader(HexDataOf(picture, p.string()), name, options));
      WriteFileText(out / (name + ".bin"), FormatBinary(LaidOutPicture(picture, options.layout)));
    }
  }

  // Writes NAME.h and NAME.bin of every picture into `out`.
  void WriteOutputs(const Recipe& recipe, const std::vector<fs::path>& pictures, const fs::path& out) const {
    for (const char* format : {"c", "bin"}) {
      std::vector<std::string> args = {"hex"};
      for (const fs::path& p : pictures) args.push_back(p.string());
      args.insert(args.end(), {"--out-dir", out.string(), "--format", format});
      args.insert(args.end(), recipe.options.begin(), recipe.options.end());
      if (std::string_view(format) == "c") args.insert(args.end(), recipe.cOnly.begin(), recipe.cOnly.end());
      const ProgramRun run = Cli(args);
      ASSERT_EQ(run.exitCode, 0) << CommandLine(args) << "\n" << run.err;
    }
  }
};

TEST_P(DisplayRecipes, TheLibrarysDrawingLoopShowsEveryPixelOfThePicture) {
  if (!Found(TARNWICK_C_COMPILER)) GTEST_SKIP() << "no C compiler";
  const Recipe& recipe = GetParam();
  std::mt19937 random(20261216);
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::vector<fs::path> paths;
  std::map<std::string, std::pair<Size, std::string>> expected;
  std::string images = "static const struct image images[] = {\n";
  std::string includes;
  for (const Size s : Sizes()) {
    const std::string name = NameOf(s);
    const TBitmap picture = PictureOfKind(recipe.kind, s, random);
    SaveBmp(picture, dir_ / (name + ".bmp"));
    paths.push_back(dir_ / (name + ".bmp"));
    expected[name] = {s, Expected(picture, recipe.shows)};
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    includes += "#include \"" + name + ".h\"\n";
    images += "  {\"" + name + "\", " + upper + "_WIDTH, " + upper + "_HEIGHT, " + upper + "_ROW_WORDS, " + name +
              "_pixels, sizeof " + name + "_pixels, " +
              (std::ranges::count(recipe.cOnly, "--palette") != 0 ? name + "_palette" : std::string("NULL")) +
              "},\n";
  }
  WriteOutputsThroughLibrary(recipe, paths, out);
  if (HasFatalFailure()) return;
  WriteFileText(out / "images.h", includes + "\n" + images + "};\n");

  const fs::path walkers = fs::path(__FILE__).parent_path() / "display_walkers.c";
  const ProgramRun build = cli_testing::RunProgram(
      TARNWICK_C_COMPILER, {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-I", out.string(), "-o",
                            (out / "walkers").string(), walkers.string()});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const ProgramRun run = cli_testing::RunProgram((out / "walkers").string(), {recipe.name, out.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::map<std::string, int> walked;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, source, pixels;
    words >> name >> source;
    std::getline(words >> std::ws, pixels);
    SCOPED_TRACE(name + " " + source);
    ASSERT_TRUE(expected.contains(name));
    const auto& [size, want] = expected.at(name);
    EXPECT_TRUE(pixels == want) << FirstDifference(pixels, want, size, recipe.shows);
    ++walked[name];
  }
  for (const auto& [name, e] : expected) EXPECT_EQ(walked[name], 2) << name << ": the header and the binary file";
}

INSTANTIATE_TEST_SUITE_P(Recipes, DisplayRecipes, ::testing::ValuesIn(kRecipes),
                         [](const ::testing::TestParamInfo<Recipe>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
