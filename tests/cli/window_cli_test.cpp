// The window and tarnwick-cli write the same bytes: the real window, its buttons clicked, its save
// dialogs answered by a script, against the CLI binary on the same pictures, for every conversion.
#include <string>
#include <vector>

#include <QFile>

#include "tests/app/window_fixture.h"
#include "tests/cli/run_program.h"

namespace tarnwick::testing {
namespace {

using cli_testing::ProgramRun;
using cli_testing::RunProgram;

// Drives the real window and the tarnwick-cli binary over the same four pictures and compares what
// they write, byte for byte. The fixture writes the pictures into its folder; each test loads one
// into the window, clicks, answers the save dialog in advance and runs the CLI with the matching
// arguments. Where one side refuses, the CLI's error line has to carry the window's own message,
// from its error box or its status line. Output files are removed between rounds, because the
// names are used again.
struct ConversionButton {
  const char* button;
  const char* flag;
};

// Every picture runs through each pair, so a pair or a picture added here changes the count of 15
// at the end of the last test.
const std::vector<ConversionButton> kConversions = {
    {"sbMonochrome", "--mono"}, {"sb16colors", "--16"},       {"ButtonRien", "--copy"},
    {"ButtonFoncé", "--darken"}, {"ButtonInversion", "--invert"},
};

class WindowAndCli : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    pictures = {
        // more than 16 colours, odd width
        Picture24(QStringLiteral("many colours.bmp"), 9, 5),
        // three colours and white: the sixteen-colour table is filled up with white
        WriteFile(QStringLiteral("few.bmp"),
                  BmpFile(3, 2, 24, {}, [](int x, int y) { return (x + y) % 4 == 0 ? 0xFFFFFFu : 0x102030u * (x + 1); })),
        // a colour table of its own, odd width
        WriteFile(QStringLiteral("indexed.bmp"),
                  BmpFile(5, 3, 4,
                          {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0xFF0000, 0x00FF00, 0x0000FF,
                           0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080, 0xC0C0C0, 0x400040, 0xFFFFFF},
                          [](int x, int y) { return static_cast<std::uint32_t>(x * 3 + y * 5) % 16; })),
        // white listed before black, width not a multiple of 8
        WriteFile(QStringLiteral("mono.bmp"), BmpFile(12, 3, 1, {0xFFFFFF, 0x000000},
                                                      [](int x, int y) { return (x + y) % 3 == 0 ? 1u : 0u; })),
    };
  }

  static ProgramRun Cli(const std::vector<std::string>& args) { return RunProgram(TARNWICK_CLI_PATH, args); }

  // Saves through the window's button, the save dialog answered with `path`.
  void SaveThroughWindow(const char* button, const QString& path) {
    // The answer has to be in place before the click, because the click is what opens the dialog.
    dialogs.ChooseFile(path);
    Click(button);
    ASSERT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty()) << "the window showed an error";
  }

  std::vector<QString> pictures;
};

// Each file ends in one of three ways: an error box, the status line for a missing file, or a
// loaded picture. The window decides which branch applies and the CLI has to agree with it.
TEST_F(WindowAndCli, InfoSaysWhatTheWindowShowsOrItsErrorBox) {
  std::vector<QString> files = pictures;
  files.push_back(WriteFile(QStringLiteral("empty.bmp"), std::string()));
  files.push_back(WriteFile(QStringLiteral("text.bmp"), std::string("not a picture")));
  // The explicit length keeps the zero byte, which a plain C string would lose. The file is 4
  // bytes long, so it has the signature but ends inside the 14-byte file header.
  files.push_back(WriteFile(QStringLiteral("short.bmp"), std::string("BM\x10\0", 4)));
  files.push_back(folder.filePath(QStringLiteral("missing.bmp")));
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    // Drops the questions recorded for the previous file; otherwise its error box would send this
    // file into the wrong branch.
    dialogs.Forget();
    Load(file);
    const ProgramRun run = Cli({"info", file.toStdString()});
    const std::vector<DialogQuestion> errors = dialogs.Asked(DialogQuestion::Kind::Error);
    if (!errors.empty()) {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, "tarnwick-cli: " + file.toStdString() + ": " + errors.back().text.toStdString() + "\n");
    } else if (form->statusText() == QStringLiteral("The picture does not exist.")) {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, "tarnwick-cli: " + file.toStdString() + ": The picture does not exist.\n");
    } else {
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const std::string shown = (Text("EditWpicture") + QStringLiteral("x") + Text("EditHpicture") +
                                 QStringLiteral(", ") + Text("EditFormatPicture") + QStringLiteral(", "))
                                    .toStdString();
      // Only the start of the line is compared, up to the comma after the format. For few.bmp, 3
      // by 2, it reads the path, then ": BMP, 3x2, " and the format; whatever follows is left
      // open.
      EXPECT_TRUE(run.out.starts_with(file.toStdString() + ": BMP, " + shown)) << run.out;
    }
  }
}

TEST_F(WindowAndCli, OriginalHexDataFilesAreTheSame) {
  for (const QString& picture : pictures) {
    SCOPED_TRACE(picture.toStdString());
    Load(picture);
    const QString windowFile = folder.filePath(QStringLiteral("window original.txt"));
    const QString cliFile = folder.filePath(QStringLiteral("cli original.txt"));
    SaveThroughWindow("sbSaveOriginalHex", windowFile);
    const ProgramRun run = Cli({"hex", picture.toStdString(), "-o", cliFile.toStdString()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two empty files would also compare equal, so the window's file is checked for content first.
    EXPECT_FALSE(ReadFile(windowFile).isEmpty());
    EXPECT_EQ(ReadFile(cliFile), ReadFile(windowFile));
    QFile::remove(windowFile);
    QFile::remove(cliFile);
  }
}

TEST_F(WindowAndCli, EveryConversionWritesTheSameFilesOrTheSameRefusal) {
  int compared = 0;
  for (const QString& picture : pictures) {
    for (const ConversionButton& conversion : kConversions) {
      SCOPED_TRACE(picture.toStdString() + " " + conversion.flag);
      const QString cliHex = folder.filePath(QStringLiteral("cli.txt"));
      const QString cliBmp = folder.filePath(QStringLiteral("cli.bmp"));
      // The CLI runs first and its exit code decides below whether the window is expected to
      // refuse or to save.
      const ProgramRun run = Cli({"convert", conversion.flag, picture.toStdString(), "--hex", cliHex.toStdString(),
                                  "--bmp", cliBmp.toStdString()});

      Load(picture);
      // The status line as loading left it. A refusal has to change it, which shows that the text
      // compared below comes from the click and not from the load.
      const QString loaded = form->statusText();
      Click(conversion.button);
      if (run.exitCode != 0) {
        // Refused: the window puts the same text on its status line.
        EXPECT_EQ(run.err, "tarnwick-cli: " + picture.toStdString() + ": " + form->statusText().toStdString() + "\n");
        EXPECT_NE(form->statusText(), loaded);
        EXPECT_FALSE(QFile::exists(cliHex));
        continue;
      }
      const QString windowHex = folder.filePath(QStringLiteral("window.txt"));
      const QString windowBmp = folder.filePath(QStringLiteral("window.bmp"));
      SaveThroughWindow("sbSaveConvertedImage", windowHex);
      SaveThroughWindow("sbSaveConvertedBMP", windowBmp);
      EXPECT_FALSE(ReadFile(windowHex).isEmpty());
      EXPECT_EQ(ReadFile(cliHex), ReadFile(windowHex));
      EXPECT_FALSE(ReadFile(windowBmp).isEmpty());
      EXPECT_EQ(ReadFile(cliBmp), ReadFile(windowBmp));
      // The next round uses the same names. A cli.txt left behind would break the check that a
      // refusal writes no file.
      for (const QString& f : {cliHex, cliBmp, windowHex, windowBmp}) QFile::remove(f);
      ++compared;
    }
  }
  // Refused: monochrome of the 1 bpp picture, sixteen colours and darkening of the indexed ones.
  EXPECT_EQ(compared, 15);
}

}  // namespace
}  // namespace tarnwick::testing
