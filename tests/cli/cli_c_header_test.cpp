// tarnwick-cli's C header names: every name it takes, given with --name or made from the picture's
// file name, gives a header that compiles as C99, C11, C2x and C++17 with warnings as errors after
// the standard headers that define names of the same forms; a name that could not is refused
// before anything is read or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The compilers CMake found for the project; empty or ending in NOTFOUND when there is none.
bool Found(std::string_view compiler) { return !compiler.empty() && !compiler.ends_with("NOTFOUND"); }

std::string UpperCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

class TarnwickCliCHeaderNames : public CliTest {
 protected:
  void SetUp() override {
    // 4 bpp with a colour table, so that the header holds both arrays.
    picture_ = PictureWithRows(pf4bit, 3, {{0x12, 0x30}, {0x45, 0x60}}, Greys(3));
  }

  // The standards' error, or "" when the header of `name` in `header` compiles under all four.
  std::string CompileErrors(const fs::path& header, const std::string& name) const {
    const std::string upper = UpperCase(name);
    // The standard headers first: a macro of theirs that the header defines again is an error,
    // and a guard of theirs would hide the header's arrays from main.
    const std::string program = R"(#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include ")" + header.filename().string() + R"("
#include ")" + header.filename().string() + R"("

int main(void) {
  return (int)(sizeof )" + name + "_pixels + sizeof " + name + "_palette) + " + upper + "_WIDTH + " + upper +
                                "_HEIGHT + " + upper + R"(_ROW_WORDS == 0;
}
)";
    struct Standard {
      const char* compiler;
      const char* option;
      const char* extension;
    };
    const Standard standards[] = {{TARNWICK_C_COMPILER, "-std=c99", ".c"},
                                  {TARNWICK_C_COMPILER, "-std=c11", ".c"},
                                  {TARNWICK_C_COMPILER, "-std=c2x", ".c"},
                                  {TARNWICK_CXX_COMPILER, "-std=c++17", ".cpp"}};
    std::string errors;
    for (const Standard& standard : standards) {
      const fs::path source = header.parent_path() / (std::string("main") + standard.extension);
      WriteFileText(source, program);
      const ProgramRun run = cli_testing::RunProgram(
          standard.compiler, {standard.option, "-Wall", "-Wextra", "-pedantic", "-Werror", "-fsyntax-only",
                              source.string()});
      if (run.exitCode != 0) errors += std::string(standard.option) + ":\n" + run.err;
    }
    return errors;
  }

  TBitmap picture_;
};

TEST_F(TarnwickCliCHeaderNames, EveryNameTakenGivesAHeaderThatCompilesUnderEveryStandard) {
  if (!Found(TARNWICK_C_COMPILER) || !Found(TARNWICK_CXX_COMPILER)) GTEST_SKIP() << "no C or C++ compiler";
  struct Case {
    std::string picture;
    std::optional<std::string> option;  // --name's value; nullopt: the name made from the file name
    std::string name;                   // the name the header's arrays start with
  };
  const Case cases[] = {
      {"logo.bmp", "splash", "splash"},
      {"logo.bmp", "x", "x"},
      {"logo.bmp", "Logo_16", "Logo_16"},
      // Keywords and the library's own names only ever stand before a suffix.
      {"logo.bmp", "double", "double"},
      {"logo.bmp", "class", "class"},
      {"logo.bmp", "stdint", "stdint"},
      {"logo.bmp", "uint8_t", "uint8_t"},
      {"logo.bmp", "sizes", "sizes"},
      {"logo.bmp", "INT8X", "INT8X"},
      {"logo.bmp", "INT_LEAST", "INT_LEAST"},
      {"size.bmp", std::nullopt, "image_size"},
      {"uint8.bmp", std::nullopt, "image_uint8"},
      {"INT8.bmp", std::nullopt, "image_INT8"},
      {"int.bmp", std::nullopt, "image_int"},
      {"Sig-Atomic.bmp", std::nullopt, "image_Sig_Atomic"},
      {"_STDINT.bmp", std::nullopt, "image__STDINT"},
      {"double.bmp", std::nullopt, "double"},
      // A name made from a file name keeps the "__" and last '_' it has always had.
      {"caf\xC3\xA9.bmp", std::nullopt, "caf__"},
      {"a--b.bmp", std::nullopt, "a__b"},
      {"9.bmp", std::nullopt, "image_9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture + " " + c.option.value_or("(no --name)"));
    const TempDir folder;
    SaveBmp(picture_, folder / c.picture);
    const fs::path header = folder / "picture.h";
    std::vector<std::string> args = {"hex", (folder / c.picture).string(), "--format", "c", "-o", header.string()};
    if (c.option) args.insert(args.end(), {"--name", *c.option});
    const ProgramRun run = Cli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = ReadFileText(header);
    EXPECT_NE(text.find("static const uint8_t " + c.name + "_pixels["), std::string::npos) << text;
    const std::string errors = CompileErrors(header, c.name);
    EXPECT_TRUE(errors.empty()) << errors << text;
  }
}

TEST_F(TarnwickCliCHeaderNames, RefusesNamesThatWouldMeetTheCompilersOrTheLibrarysOwn) {
  SaveBmp(picture_, Path("logo.bmp"));
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      {"1st", "is not a C identifier (letters, digits and _, not first a digit)"},
      {"_STDINT", "begins with _, and so would the header's macros (_STDINT_H), which C keeps for the compiler and "
                  "its library"},
      {"_stdint", "begins with _, and so would the header's macros (_STDINT_H), which C keeps for the compiler and "
                  "its library"},
      {"_x", "begins with _, and so would the header's macros (_X_H), which C keeps for the compiler and its library"},
      {"a__b", "would give names holding __ (a__b_pixels), which C++ keeps for the compiler and its library"},
      {"x_", "would give names holding __ (x__pixels), which C++ keeps for the compiler and its library"},
      {"SIZE", "would define SIZE_WIDTH, a macro of <stdint.h>"},
      {"size", "would define SIZE_WIDTH, a macro of <stdint.h>"},
      {"uint8", "would define UINT8_WIDTH, a macro of <stdint.h>"},
      {"INT8", "would define INT8_WIDTH, a macro of <stdint.h>"},
      {"Int_Least16", "would define INT_LEAST16_WIDTH, a macro of <stdint.h>"},
      {"uint_fast64", "would define UINT_FAST64_WIDTH, a macro of <stdint.h>"},
      {"int24", "would define INT24_WIDTH, a macro of <stdint.h>"},
      {"wchar", "would define WCHAR_WIDTH, a macro of <stdint.h>"},
      {"sig_atomic", "would define SIG_ATOMIC_WIDTH, a macro of <stdint.h>"},
      {"int", "would define INT_WIDTH, a macro of <limits.h>"},
      {"char", "would define CHAR_WIDTH, a macro of <limits.h>"},
      {"bool", "would define BOOL_WIDTH, a macro of <limits.h>"},
      {"ULLONG", "would define ULLONG_WIDTH, a macro of <limits.h>"},
  };
  const std::vector<std::string> before = FilesInDir();
  for (const Case& c : cases) {
    ExpectRefusedCommandLine({"hex", "logo.bmp", "--format", "c", "--name", c.name, "-o", "x.h"},
                             "--name \"" + c.name + "\" " + c.reason);
  }
  EXPECT_EQ(FilesInDir(), before);
}

}  // namespace
}  // namespace tarnwick
