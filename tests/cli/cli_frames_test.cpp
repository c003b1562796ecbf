// tarnwick-cli --frames all: every frame of an animated GIF, composed as a browser shows it, in one
// C header, one binary file or one BMP a frame; each frame laid out exactly as that frame written
// alone; the sixteen colours with one table for all frames; refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/picture_input.h"
#include "picture/bitmap.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/animation.h"
#include "tests/support/apng.h"
#include "tests/support/files.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

using namespace testing;
namespace fs = std::filesystem;

bool Found(std::string_view compiler) { return !compiler.empty() && !compiler.ends_with("NOTFOUND"); }

// Every value in the text from `from` to `to`: each "0x" word, in order, as written.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = text.find("0x"); at != std::string_view::npos; at = text.find("0x", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    words.emplace_back(text.substr(at, end - at));
  }
  return words;
}

// The text of a header's pixel array: from its declarator to its closing "};".
std::string_view PixelArray(std::string_view header) {
  const std::size_t from = header.find("_pixels[");
  return header.substr(from, header.find("};", from) - from);
}

class TarnwickCliFrames : public CliTest {
 protected:
  void SetUp() override { WriteFileBytes(Path("anim.gif"), EncodeGif(DisposalsGif())); }

  std::string FrameName(const std::string& stem, std::size_t i) const {
    return stem + "_00" + std::to_string(i) + ".bmp";
  }
};

// The BMPs of --copy are the frames a browser shows; the header holds them with their count and
// delays, and compiles.
TEST_F(TarnwickCliFrames, WritesTheFramesABrowserShowsWithTheirDelays) {
  const ProgramRun run = Cli({"convert", "--copy", "anim.gif", "--frames", "all", "--bmp", "f.bmp", "--hex", "anim.h",
                              "--format", "c"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::vector<std::uint32_t>> expected = DisposalsGifFrames();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const TBitmap frame = ReadBmpFile(Path(FrameName("f", i)));
    ASSERT_EQ(frame.PixelFormat(), pf24bit);
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < frame.Height(); ++y) {
      const std::uint8_t* row = frame.ScanLine(y);
      for (int x = 0; x < frame.Width(); ++x)
        colours.push_back(std::uint32_t{row[3 * x + 2]} << 16 | std::uint32_t{row[3 * x + 1]} << 8 | row[3 * x]);
    }
    EXPECT_EQ(colours, expected[i]);
  }
  EXPECT_FALSE(fs::exists(Path("f_004.bmp")));
  EXPECT_FALSE(fs::exists(Path("f.bmp")));

  const std::string header = ReadFileText(Path("anim.h"));
  EXPECT_NE(header.find("#define ANIM_FRAMES 4  /* frames */\n#define ANIM_WIDTH 8  /* pixels */\n"), std::string::npos)
      << header;
  EXPECT_NE(header.find("static const uint32_t anim_delays_ms[ANIM_FRAMES] = {\n  100,\n  0,\n  50,\n  70\n};\n"),
            std::string::npos);
  EXPECT_NE(header.find("static const uint32_t anim_pixels[ANIM_FRAMES][ANIM_HEIGHT * ANIM_ROW_WORDS] = {\n  {  /* frame 0 */\n    0x"),
            std::string::npos);

  if (!Found(TARNWICK_C_COMPILER)) GTEST_SKIP() << "no C compiler";
  // The arrays as a firmware loop takes them: every frame's pixels and delay.
  WriteFileText(Path("main.c"),
                "#include <stdio.h>\n#include \"anim.h\"\nint main(void) {\n"
                "  unsigned f;\n"
                "  if (sizeof anim_pixels / sizeof anim_pixels[0] != ANIM_FRAMES) return 1;\n"
                "  for (f = 0; f < ANIM_FRAMES; ++f) printf(\"%lu %08lx\\n\", (unsigned long)anim_delays_ms[f],\n"
                "                                          (unsigned long)anim_pixels[f][0]);\n"
                "  return 0;\n}\n");
  const ProgramRun build = cli_testing::RunProgram(
      TARNWICK_C_COMPILER, {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-o", Path("main"), Path("main.c")});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const ProgramRun shown = cli_testing::RunProgram(Path("main"), {});
  // The top-left pixel, 0xBBGGRRFF: colour 0 (0, 255, 0), the same, colour 24 (192, 63, 120), colour 0 again.
  EXPECT_EQ(shown.out, "100 00ff00ff\n0 00ff00ff\n50 783fc0ff\n70 00ff00ff\n");
}

// Every layout of every frame, in the binary file and in the C header, is that frame's BMP written
// alone by the one-picture path; the BMPs of --16 share one table, the header's one palette.
TEST_F(TarnwickCliFrames, EveryLayoutOfEveryFrameIsThatFrameWrittenAlone) {
  struct Case {
    const char* conversion;
    std::vector<std::string> options;
    std::vector<std::string> layouts;
  };
  const Case cases[] = {
      {"--copy", {}, {"rows", "rgb565", "rgb565-swapped", "grey4"}},
      {"--mono", {"--dither", "floyd-steinberg"}, {"rows", "rows-lsb", "pages"}},
      {"--16", {}, {"rows", "rgb565", "grey4"}},
      {"--16", {"--palette-method", "median-cut", "--dither", "atkinson"}, {"rows", "rgb565"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const std::string& layout : c.layouts) {
      const std::string stem = "c" + std::to_string(n++);
      SCOPED_TRACE(std::string(c.conversion) + " " + layout);
      for (const char* format : {"bin", "c"}) {
        std::vector<std::string> args = {"convert", c.conversion, "anim.gif", "--frames",  "all", "--bmp",
                                         stem + ".bmp", "--hex", stem + "." + format, "--format", format,
                                         "--layout", layout, "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Cli(args);
        ASSERT_EQ(run.exitCode, 0) << CommandLine(args) << run.err;
      }
      std::vector<std::uint8_t> alone;
      std::vector<std::string> aloneWords;
      const TPaletteEntries* firstTable = nullptr;
      std::vector<TBitmap> frames;
      for (std::size_t i = 0; i < 4; ++i) {
        const std::string frame = FrameName(stem, i);
        for (const char* format : {"bin", "c"}) {
          const ProgramRun run =
              Cli({"hex", frame, "--format", format, "--layout", layout, "-o", "alone." + std::string(format), "--force"});
          ASSERT_EQ(run.exitCode, 0) << run.err;
        }
        const std::vector<std::uint8_t> bytes = ReadFileBytes(Path("alone.bin"));
        alone.insert(alone.end(), bytes.begin(), bytes.end());
        const std::vector<std::string> words = Words(PixelArray(ReadFileText(Path("alone.c"))));
        aloneWords.insert(aloneWords.end(), words.begin(), words.end());
        frames.push_back(ReadBmpFile(Path(frame)));
      }
      EXPECT_TRUE(ReadFileBytes(Path(stem + ".bin")) == alone);
      const std::string header = ReadFileText(Path(stem + ".c"));
      EXPECT_EQ(Words(PixelArray(header)), aloneWords);
      if (std::string_view(c.conversion) == "--16") {
        ASSERT_EQ(frames[0].PixelFormat(), pf4bit);
        firstTable = frames[0].Palette();
        for (const TBitmap& frame : frames) EXPECT_EQ(*frame.Palette(), *firstTable);
        // A table over all frames: the colours of the first frame alone are 32.
        if (layout == "rows") {
          const std::size_t palette = header.find("anim_palette[16]");
          ASSERT_NE(palette, std::string::npos);
          EXPECT_EQ(header.find("_palette[", palette + 16), std::string::npos);
          std::vector<std::string> argb;
          for (const tagPALETTEENTRY& e : *firstTable) {
            char word[11];
            std::snprintf(word, sizeof word, "0xFF%02X%02X%02X", e.peRed, e.peGreen, e.peBlue);
            argb.push_back(word);
          }
          const std::size_t end = header.find("};", palette);
          EXPECT_EQ(Words(std::string_view(header).substr(palette, end - palette)), argb);
        }
      }
    }
  }
}

// An animated PNG's frames, as its codec composes them; without --frames its default image.
TEST_F(TarnwickCliFrames, ReadsTheFramesOfAnAnimatedPng) {
  WriteFileBytes(Path("anim.png"), DisposalsApng());
  const ProgramRun run = Cli({"hex", "anim.png", "--frames", "all", "--format", "c", "--layout", "rgb565", "-o", "a.h"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string header = ReadFileText(Path("a.h"));
  EXPECT_NE(header.find("#define ANIM_FRAMES 4  /* frames */\n"), std::string::npos) << header;
  EXPECT_NE(header.find("anim_delays_ms[ANIM_FRAMES] = {\n  100,\n  0,\n  30,\n  333\n};\n"), std::string::npos);
  // The second frame's first row: red, blue, green at alpha 128 over red, red.
  EXPECT_NE(header.find("  {  /* frame 1 */\n    0xF800, 0x001F, 0x7C00, 0xF800,\n"), std::string::npos);
  ASSERT_EQ(Cli({"convert", "--copy", "anim.png", "--bmp", "default.bmp"}).exitCode, 0);
  EXPECT_EQ(ReadBmpFile(Path("default.bmp")).Width(), 4);
}

// --split with --frames all: the header declares the frames' arrays, the .c file beside it
// defines them, holding what the single header holds.
TEST_F(TarnwickCliFrames, SplitsTheFramesHeaderIntoDeclarationsAndDefinitions) {
  WriteFileBytes(Path("anim.png"), DisposalsApng());
  const ProgramRun run =
      Cli({"hex", "anim.png", "--frames", "all", "--format", "c", "--layout", "rgb565", "--split", "-o", "a.h"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string header = ReadFileText(Path("a.h"));
  const std::string source = ReadFileText(Path("a.c"));
  EXPECT_NE(header.find("#define ANIM_FRAMES 4  /* frames */\n"), std::string::npos) << header;
  EXPECT_NE(header.find("extern const"), std::string::npos) << header;
  EXPECT_EQ(header.find("= {"), std::string::npos) << header;
  EXPECT_NE(source.find("#include \"a.h\""), std::string::npos) << source;
  EXPECT_NE(source.find("  {  /* frame 1 */\n    0xF800, 0x001F, 0x7C00, 0xF800,\n"), std::string::npos) << source;
}

// A still picture is one frame; what --frames cannot write is a usage error before anything is
// read; an animation past the limits is refused with what it is, and nothing is written.
TEST_F(TarnwickCliFrames, TakesStillPicturesAndRefusesWhatItCannotWrite) {
  SaveBmp(PictureOf(pf24bit, 2, 1, {}, {0xFF0000, 0x0000FF}), Path("still.bmp"));
  ASSERT_EQ(Cli({"hex", "still.bmp", "--frames", "all", "--format", "c", "-o", "still.h"}).exitCode, 0);
  const std::string still = ReadFileText(Path("still.h"));
  EXPECT_NE(still.find("#define STILL_FRAMES 1  /* frames */\n"), std::string::npos);
  EXPECT_NE(still.find("still_delays_ms[STILL_FRAMES] = {\n  0\n};\n"), std::string::npos);

  ExpectRefusedCommandLine({"hex", "anim.gif", "--frames", "all", "-o", "anim.txt"},
                           "--frames all writes every frame to --format c or --format bin; a hex data file or an LVGL image "
                           "holds one picture");
  ExpectRefusedCommandLine({"convert", "--mono", "anim.gif", "--frames", "all", "--out-dir", "out"},
                           "--frames all writes every frame to --format c or --format bin; a hex data file or an LVGL image "
                           "holds one picture");
  ExpectRefusedCommandLine({"convert", "--mono", "anim.gif", "--frames", "all", "--bmp", "-"},
                           "--frames all writes a BMP file a frame, not standard output: name the file (e.g. --bmp anim.bmp)");
  ExpectRefusedCommandLine({"hex", "anim.gif", "--frames", "2-3", "--format", "c", "-o", "anim.h"},
                           "--frames takes all, not \"2-3\"");
  ExpectRefusedCommandLine({"unhex", "anim.txt", "--frames", "all", "-o", "anim.bmp"},
                           "option --frames does not apply to unhex");

  GifContent many{1, 1, {{0, 0, 0}, {255, 255, 255}}, {}};
  many.images.assign(10001, GifImage{0, 0, 1, 1, false, {}, -1, {1}});
  WriteFileBytes(Path("many.gif"), EncodeGif(many));
  GifContent large{1000, 1000, {{0, 0, 0}, {255, 255, 255}}, {}};
  large.images.assign(400, GifImage{0, 0, 1, 1, false, {}, -1, {1}});
  WriteFileBytes(Path("large.gif"), EncodeGif(large));
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"many.gif", "GIF file is too large: it has more than 10000 frames."},
      {"large.gif", "GIF file is too large: its 400 frames of 1000 x 1000 pixels would take more than 1024 MiB of memory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = Cli({"convert", "--mono", c.file, "--frames", "all", "--bmp", "out.bmp", "--hex", "out.h",
                                "--format", "c"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tarnwick-cli: " + std::string(c.file) + ": " + c.message + "\n");
    EXPECT_FALSE(fs::exists(Path("out.h")));
    EXPECT_FALSE(fs::exists(Path("out_000.bmp")));
  }
  // Without --frames, the first image as always.
  const ProgramRun first = Cli({"convert", "--copy", "large.gif", "--bmp", "first.bmp"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
}

}  // namespace
}  // namespace tarnwick
