/*
 * Presses the window's conversion and save buttons and checks what they leave behind: the status
 * line, the dialogs asked, the converted picture with its preview, and the bytes of the files
 * written. A test writes small BMP files into the fixture's folder, loads them, queues the answers
 * the dialogs will need and only then clicks, since a command asks its questions during the click.
 * Recorded questions pile up until Forget, and the window keeps its pictures from one case to the
 * next, so the cases of a loop share state unless the test builds a new window.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/qt_bridge.h"
#include "codecs/bmp_io.h"
#include "tests/app/window_fixture.h"

namespace tarnwick::testing {
namespace {

// Adds pictures of the pixel formats that the commands treat differently. Their pixels follow
// simple formulas, so a test can work out by hand the bytes it expects in a saved file.
class Commands : public WindowTest {
 protected:
  // Each bit of `rows[y][i]` is pixel 8i + k of row y (most significant first), 1 white.
  QString Picture1bpp(const QString& name, std::vector<std::vector<std::uint8_t>> rows) const {
    // The width comes from the first row, so `rows` must not be empty and its rows must be equally
    // long: {{0xF0}} gives 8 x 1 pixels, the left four white. The lambda may hold `rows` by
    // reference because BmpFile calls it only before returning.
    const int width = static_cast<int>(rows.front().size()) * 8;
    return WriteFile(name, BmpFile(width, static_cast<int>(rows.size()), 1, {0x000000, 0xFFFFFF}, [&rows](int x, int y) {
                       return RowPixel(rows[static_cast<std::size_t>(y)].data(), x, 1);
                     }));
  }
  QString Picture4bpp(const QString& name, int width, int height, const std::vector<std::uint32_t>& palette) const {
    // The index grows by one with each step right or down and wraps at the palette's size, so
    // `palette` needs at least one entry. With two entries a row of 4 pixels is 0, 1, 0, 1, which
    // packs to 0x01, 0x01.
    return WriteFile(name, BmpFile(width, height, 4, palette, [&palette](int x, int y) -> std::uint32_t {
                       return static_cast<std::uint32_t>(x + y) % palette.size();
                     }));
  }
  // This picture can be imported but not converted, which lets the precondition test tell "nothing
  // imported" from "imported but not supported".
  QString Picture8bpp(const QString& name) const {
    return WriteFile(name, BmpFile(4, 4, 8, {0x000000, 0x808080}, [](int x, int) -> std::uint32_t { return x % 2; }));
  }

  // Loads the 16 x 2 arrow of the hex data file example; its path.
  QString LoadArrow() {
    // The path goes back to the caller because the hex data file quotes it in its first line.
    const QString path = Picture1bpp(QStringLiteral("arrow.bmp"), ArrowRows());
    Load(path);
    return path;
  }

  // Saves through a save button, choosing `path`.
  void Save(const char* button, const QString& path) {
    // The name must be queued before the click, because the click runs the whole command, save
    // dialog included. If the target already exists, the caller must also have queued the answer
    // to the overwrite question.
    dialogs.ChooseFile(path);
    Click(button);
  }

  std::vector<DialogQuestion> Errors() const { return dialogs.Asked(DialogQuestion::Kind::Error); }
};

// ---- Preconditions ----

TEST_F(Commands, RefuseWithTheirOwnMessageUntilTheirPictureIsThere) {
  enum class Before { Nothing, Picture8bpp, Picture1bpp, Picture4bpp };
  struct Case {
    Before before;
    const char* button;
    const char* status;
  };
  const char* const noOriginal = "No original picture imported !";
  const char* const unsupported = "The format of the imported picture is not supported !";
  const char* const notProduced = "The converted image has not been produced.";
  // The saves of the converted picture look only at that picture, so after an 8 bpp original they
  // still answer that it has not been produced. The 1 bpp and 4 bpp cases cover conversions that
  // would be pointless or that need 24 bpp, each with a message of its own.
  const Case cases[] = {
      {Before::Nothing, "sb16colors", noOriginal},
      {Before::Nothing, "sbMonochrome", noOriginal},
      {Before::Nothing, "ButtonRien", noOriginal},
      {Before::Nothing, "ButtonFoncé", noOriginal},
      {Before::Nothing, "ButtonInversion", noOriginal},
      {Before::Nothing, "sbSaveOriginalHex", "No original image has been imported."},
      {Before::Nothing, "sbSaveConvertedImage", notProduced},
      {Before::Nothing, "sbSaveConvertedBMP", notProduced},
      {Before::Picture8bpp, "sb16colors", unsupported},
      {Before::Picture8bpp, "sbMonochrome", unsupported},
      {Before::Picture8bpp, "ButtonRien", unsupported},
      {Before::Picture8bpp, "ButtonFoncé", unsupported},
      {Before::Picture8bpp, "ButtonInversion", unsupported},
      {Before::Picture8bpp, "sbSaveOriginalHex", unsupported},  // refused before the dialog
      {Before::Picture8bpp, "sbSaveConvertedImage", notProduced},
      {Before::Picture8bpp, "sbSaveConvertedBMP", notProduced},
      {Before::Picture1bpp, "sb16colors", "The original picture is in 1 bpp format!"},
      {Before::Picture1bpp, "sbMonochrome", "The original picture is already in 1 bpp format !"},
      {Before::Picture1bpp, "ButtonFoncé", "The original picture is not in 24 bpp format !"},
      {Before::Picture4bpp, "sb16colors", "The original picture is already in 4 bpp format !"},
      {Before::Picture4bpp, "ButtonFoncé", "The original picture is not in 24 bpp format !"},
  };
  for (const Case& c : cases) {
    // The number is the position in Before: 1 stands for the 8 bpp picture, 2 for 1 bpp and 3 for
    // 4 bpp.
    SCOPED_TRACE(std::string(c.button) + " after loading " + std::to_string(static_cast<int>(c.before)));
    // A new window for each case, because an original loaded by the case before would otherwise
    // still be there and the "Nothing" cases would not start empty.
    form = std::make_unique<TForm1>(dialogs);
    form->show();
    switch (c.before) {
      case Before::Nothing: break;
      case Before::Picture8bpp: Load(Picture8bpp(QStringLiteral("p8.bmp"))); break;
      case Before::Picture1bpp: Load(Picture1bpp(QStringLiteral("p1.bmp"), {{0xF0}})); break;
      case Before::Picture4bpp: Load(Picture4bpp(QStringLiteral("p4.bmp"), 3, 2, {0x000000, 0xFF0000})); break;
    }
    // Drops the open dialog that the load has just recorded; without this the check for no dialog
    // below would see the load's question instead of the button's.
    dialogs.Forget();
    Click(c.button);
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.status));
    EXPECT_TRUE(dialogs.asked().empty()) << "no dialog";
    // A refusal must not leave a half-made result: the converted picture stays unset and has width
    // 0.
    EXPECT_FALSE(form->session().Image2Imported());
    EXPECT_EQ(form->convertedPicture().Width(), 0);
  }
}

// ---- Conversions ----

TEST_F(Commands, ConvertTheOriginalIntoTheRightPreview) {
  enum class Source { Rgb, Indexed4, Mono };
  struct Case {
    Source source;
    const char* button;
    TPixelFormat format;
    const char* status;
  };
  // The two conversions fix the result's format whatever the source is, while the copy and the
  // inversion keep the source's format: a 4 bpp original stays 4 bpp when inverted, and a 1 bpp
  // one stays 1 bpp when copied.
  const Case cases[] = {
      {Source::Rgb, "sb16colors", pf4bit, "The original picture in 24 bpp format has been converted in 4 bpp format."},
      {Source::Rgb, "sbMonochrome", pf1bit,
       "The original picture in 24 bpp format has been converted in 1 bpp format."},
      {Source::Indexed4, "sbMonochrome", pf1bit,
       "The original picture in 4 bpp format has been converted in 1 bpp format."},
      {Source::Rgb, "ButtonRien", pf24bit, "Original image transfered."},
      {Source::Rgb, "ButtonFoncé", pf24bit, "The color of the converted image are 10% darker than the orginal image."},
      {Source::Rgb, "ButtonInversion", pf24bit, "The color of the original picture have been inverted."},
      {Source::Indexed4, "ButtonInversion", pf4bit, "The color of the original picture have been inverted."},
      {Source::Mono, "ButtonRien", pf1bit, "Original image transfered."},
  };
  const QString rgb = Picture24(QStringLiteral("rgb.bmp"), 700, 400);
  const QString indexed = Picture4bpp(QStringLiteral("p4.bmp"), 700, 400, {0x000000, 0xFF0000, 0xFFFFFF});
  const QString mono = WriteFile(QStringLiteral("p1.bmp"), BmpFile(700, 400, 1, {0x000000, 0xFFFFFF},
                                                                   [](int x, int) -> std::uint32_t { return x % 2; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The converted picture of the case before survives this load, so its format alone could be a
    // leftover: cases two and three both expect 1 bpp. The load writes its own text into the
    // status line, so the status check below proves that this click did the work.
    Load(c.source == Source::Rgb ? rgb : c.source == Source::Indexed4 ? indexed : mono);
    Click(c.button);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(form->statusText(), QString::fromUtf8(c.status));
    EXPECT_TRUE(form->session().Image2Imported());
    EXPECT_EQ(form->convertedPicture().PixelFormat(), c.format);
    EXPECT_EQ(form->convertedPicture().Width(), 700);
    EXPECT_EQ(form->convertedPicture().Height(), 400);
    // The 700 x 400 picture is previewed at half its width and height, while the picture itself
    // keeps its full size. Smaller pictures, such as the 40 x 30 one in the next test, are shown
    // at their own size.
    EXPECT_EQ(Image("Image2")->size(), QSize(350, 200));
  }
}

// The original and the converted picture live independently. The sizes differ on purpose: after
// the second load a width of 40 can only come from the first picture, since the new original is 10
// wide.
TEST_F(Commands, ReplaceTheConvertedPictureOnlyWithAnotherConversion) {
  Load(Picture24(QStringLiteral("rgb.bmp"), 40, 30));
  Click("sb16colors");
  EXPECT_EQ(form->convertedPicture().PixelFormat(), pf4bit);
  Click("sbMonochrome");

  // A new original leaves the converted picture where it is.
  Load(Picture24(QStringLiteral("small.bmp"), 10, 5));
  EXPECT_TRUE(form->session().Image2Imported());
  EXPECT_EQ(form->convertedPicture().Width(), 40);
  EXPECT_EQ(form->convertedPicture().PixelFormat(), pf1bit);
  EXPECT_EQ(Image("Image2")->size(), QSize(40, 30));
}

// ---- Hex data files ----

// The example file of the 16 x 2 arrow, after its source line.
QByteArray ArrowFileAfterSourceLine() {
  // The first line of the golden file names a path that differs from run to run, so it is cut off
  // and SourceLine supplies it. If the file is missing, indexOf gives -1, mid starts at 0 and the
  // result is empty; the expectation reports this, since a function that returns a value cannot
  // use ASSERT.
  const QByteArray golden = QByteArray::fromStdString(ReadFileText(TARNWICK_TEST_DATA_DIR "/export/arrow_1bpp.txt"));
  EXPECT_FALSE(golden.isEmpty()) << "golden file arrow_1bpp.txt is missing";
  return golden.mid(golden.indexOf('\n') + 1);
}

// The path is expected in the local 8-bit encoding and the line ends in CR LF, because the tests
// compare the files byte for byte.
QByteArray SourceLine(const QString& path) {
  return QByteArrayLiteral("Hex file extracted from file: ") + path.toLocal8Bit() + QByteArrayLiteral("\r\n");
}

TEST_F(Commands, SaveTheOriginalAsAHexDataFileUnderTheChosenNameQuotingThePathBox) {
  const QString picture = LoadArrow();
  struct Case {
    const char* name;
    QString pathBox;  // what the path box holds when saving
    QString target;
  };
  // The targets are all different, so no case meets the file of an earlier one and the check that
  // no overwrite question came up holds for each.
  const Case cases[] = {
      {"the chosen picture", picture, folder.filePath(QStringLiteral("arrow.txt"))},
      {"a path typed into the box", QStringLiteral("C:\\images\\arrow.bmp"), folder.filePath(QStringLiteral("typed.txt"))},
      {"a name without an extension gets none", picture, folder.filePath(QStringLiteral("pixels"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.Forget();
    // Changing the box after the load separates the two sources of the file: the pixels come from
    // the loaded picture, the first line from whatever the box holds at the moment of saving.
    Find<QLineEdit>("EditDataBMP")->setText(c.pathBox);
    Save("sbSaveOriginalHex", c.target);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(ReadFile(c.target), SourceLine(c.pathBox) + ArrowFileAfterSourceLine());
    EXPECT_FALSE(QFileInfo::exists(c.target + QStringLiteral(".txt")));
    EXPECT_EQ(form->statusText(), QStringLiteral("The original image has been saved in HEX file: ") + c.target);
    const std::vector<DialogQuestion> saves = dialogs.Asked(DialogQuestion::Kind::Save);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].dialog, QStringLiteral("SaveDialogHex"));
    EXPECT_EQ(saves[0].filter, QStringLiteral(".txt (*.txt)"));
    EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::OkCancel).empty()) << "no question for a new file";
  }
}

TEST_F(Commands, ChangeNothingWhenTheSaveDialogIsCancelled) {
  LoadArrow();
  // Without a converted picture the last two buttons would refuse before reaching their dialog and
  // change the status line, and the queued cancellation would go unused.
  Click("ButtonRien");
  const QString status = form->statusText();
  for (const char* button : {"sbSaveOriginalHex", "sbSaveConvertedImage", "sbSaveConvertedBMP"}) {
    SCOPED_TRACE(button);
    dialogs.CancelFile();
    Click(button);
    EXPECT_EQ(form->statusText(), status);
  }
  // The folder listing also catches a file created under some other name, or an empty one left
  // behind.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("arrow.bmp")});
}

TEST_F(Commands, OverwriteAnExistingFileOnlyAfterTheConfirmation) {
  const QString picture = LoadArrow();
  const QString target = WriteFile(QStringLiteral("old.txt"), std::string("keep me\r\n"));
  const QString status = form->statusText();

  // The answer is queued ahead of the save because the question comes up during the click, after
  // the file name has been chosen.
  dialogs.Answer(BoxAnswer::Cancel);
  Save("sbSaveOriginalHex", target);
  EXPECT_EQ(ReadFile(target), QByteArray("keep me\r\n"));
  EXPECT_EQ(form->statusText(), status);
  const std::vector<DialogQuestion> questions = dialogs.Asked(DialogQuestion::Kind::OkCancel);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, QStringLiteral("This file already exist. Will you overwrite it?"));
  EXPECT_EQ(questions[0].caption, QStringLiteral("Warning"));

  dialogs.Answer(BoxAnswer::Ok);
  Save("sbSaveOriginalHex", target);
  EXPECT_EQ(ReadFile(target), SourceLine(picture) + ArrowFileAfterSourceLine());
  EXPECT_EQ(form->statusText(), QStringLiteral("The original image has been saved in HEX file: ") + target);
}

TEST_F(Commands, ReportATargetThatCannotBeWrittenAndGoOn) {
  LoadArrow();
  Click("ButtonRien");
  const QString converted = form->statusText();
  struct Case {
    const char* name;
    const char* button;
    QString path;
    const char* reason;
  };
  // The folder case names something that exists, yet no answer to an overwrite question is queued:
  // the command is expected to go straight to the error box.
  const Case cases[] = {
      {"hex into a missing folder", "sbSaveOriginalHex", folder.filePath(QStringLiteral("missing/a.txt")),
       "No such file or directory"},
      {"hex onto a folder", "sbSaveConvertedImage", folder.path(), "Is a directory"},
      {"bmp into a missing folder", "sbSaveConvertedBMP", folder.filePath(QStringLiteral("missing/a.bmp")),
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.Forget();
    Save(c.button, c.path);
    const std::vector<DialogQuestion> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, QStringLiteral("Tarnwick"));
    // The box shows the path in quotes, then the system's reason, and closes with a period, as in:
    // Cannot create file "x". Is a directory.
    EXPECT_EQ(errors[0].text,
              QStringLiteral("Cannot create file \"") + c.path + QStringLiteral("\". ") + QString::fromUtf8(c.reason) + '.');
    EXPECT_EQ(form->statusText(), converted) << "the status line keeps its text";
  }
  // The next command runs normally.
  const QString target = folder.filePath(QStringLiteral("fine.txt"));
  Save("sbSaveOriginalHex", target);
  EXPECT_EQ(form->statusText(), QStringLiteral("The original image has been saved in HEX file: ") + target);
}

TEST_F(Commands, ShowAndSaveTheSixteenColourPictureThatTheHexDataFileHolds) {
  // Red, blue and white: counts 3, 3, 2, so red is entry 0 and blue entry 1; white pixels take 15.
  const std::uint32_t R = 0xFF0000, B = 0x0000FF, W = 0xFFFFFF;
  const std::uint32_t pixels[2][4] = {{R, B, W, R}, {B, R, B, W}};
  Load(WriteFile(QStringLiteral("three.bmp"),
                 BmpFile(4, 2, 24, {}, [&pixels](int x, int y) -> std::uint32_t { return pixels[y][x]; })));
  Click("sb16colors");
  const QString target = folder.filePath(QStringLiteral("three.txt"));
  Save("sbSaveConvertedImage", target);
  const QByteArray file = ReadFile(target);
  EXPECT_TRUE(file.contains("Entry [0] = 0xFFFF0000\r\nEntry [1] = 0xFF0000FF\r\nEntry [2] = 0xFFFFFFFF\r\n"));
  EXPECT_TRUE(file.contains("Entry [15] = 0xFFFFFFFF\r\n*\r\n"));
  // The rows go top first, two pixels to a byte with the left one in the high half: red, blue,
  // white, red are 0, 1, 15, 0 and give 0x01, 0xF0; blue, red, blue, white give 0x10, 0x1F.
  EXPECT_TRUE(file.endsWith("0x01, 0xF0, \r\n0x10, 0x1F\r\n"));
  EXPECT_EQ(form->statusText(), QStringLiteral("The converted image has been saved in HEX file: ") + target);

  // The BMP holds the same indices and the same table: red, blue, then 14 times white.
  const QString bmp = folder.filePath(QStringLiteral("three.bmp.out.bmp"));
  Save("sbSaveConvertedBMP", bmp);
  ASSERT_TRUE(Errors().empty());
  const QByteArray saved = ReadFile(bmp);
  // A BMP colour entry is stored as blue, green, red, zero, so red 0xFF0000 becomes 00 00 FF 00
  // and blue becomes FF 00 00 00. Each row of 2 bytes is padded to 4, as BMP rows must be.
  QByteArray table = QByteArray::fromHex("0000FF00" "FF000000");
  for (int i = 2; i < 16; ++i) table += QByteArray::fromHex("FFFFFF00");
  const QByteArray rows = QByteArray::fromHex("101F0000" "01F00000");  // bottom row first
  // The two headers take 14 + 40 bytes. Comparing all that follows also proves that the table has
  // 16 entries and that nothing comes after the rows.
  EXPECT_EQ(saved.mid(14 + 40), table + rows);

  // The preview shows the picture in the table's colours, also those the default 16-colour palette
  // does not hold.
  const std::uint32_t rose = 0xC81E1E, slate = 0x1E1EC8, sand = 0xE6D2A0;
  const std::uint32_t others[2][3] = {{rose, slate, sand}, {sand, rose, rose}};
  Load(WriteFile(QStringLiteral("soft.bmp"),
                 BmpFile(3, 2, 24, {}, [&others](int x, int y) -> std::uint32_t { return others[y][x]; })));
  Click("sb16colors");
  const QImage shown = Image("Image2")->grab().toImage();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Samples the middle of each picture pixel, so the check also holds if the grabbed image is
      // larger than 3 x 2: x = 0, 1, 2 fall on columns 0, 1, 2 at width 3 and on 1, 3, 5 at width
      // 6.
      const QPoint centre((2 * x + 1) * shown.width() / 6, (2 * y + 1) * shown.height() / 4);
      EXPECT_EQ(shown.pixel(centre) & 0xFFFFFF, others[y][x]) << x << "," << y;
    }
  }
}

TEST_F(Commands, WriteEveryPixelOfOddWidthsIntoTheHexDataFile) {
  struct Case {
    const char* name;
    int width;
    int bitsPerPixel;
    std::uint32_t (*pixel)(int x, int y);
    const char* rowLines;
  };
  // Unused low bits of a row's last byte are zero. Seven pixels 0101010 fill up to 01010100, which
  // is 0x54, and the row below, 1010101, gives 0xAA. At 4 bpp the indices 0, 1, 1 give 0x01, 0x10.
  // Ten pixels need two bytes, though the BMP row they come from takes four.
  const Case cases[] = {
      {"1 bpp, 10 wide", 10, 1, [](int x, int y) -> std::uint32_t { return y == 0 ? (0xA5C0 >> (15 - x)) & 1 : (0x0140 >> (15 - x)) & 1; },
       "0xA5, 0xC0, \r\n0x01, 0x40\r\n"},
      {"1 bpp, 7 wide", 7, 1, [](int x, int y) -> std::uint32_t { return (x + y) % 2; }, "0x54, \r\n0xAA\r\n"},
      {"4 bpp, 3 wide", 3, 4, [](int x, int) -> std::uint32_t { return x == 0 ? 0 : 1; }, "0x01, 0x10, \r\n0x01, 0x10\r\n"},
      {"4 bpp, 1 wide", 1, 4, [](int, int y) -> std::uint32_t { return y + 1; }, "0x10, \r\n0x20\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(WriteFile(QStringLiteral("odd.bmp"), BmpFile(c.width, 2, c.bitsPerPixel, {0x000000, 0xFF0000, 0x00FF00}, c.pixel)));
    const QString target = folder.filePath(QStringLiteral("odd.txt"));
    // All cases save to the same name, so from the second one on the overwrite question comes up
    // and needs an answer; the first case must find none to answer.
    if (QFile::exists(target)) dialogs.Answer(BoxAnswer::Ok);
    Save("sbSaveOriginalHex", target);
    const QByteArray file = ReadFile(target);
    EXPECT_TRUE(file.contains("\r\nImage width = " + QByteArray::number(c.width) + " pixels\r\n"));
    // Matching from the heading to the end of the file pins the rows completely: a missing last
    // pixel or a leftover padding byte would both fail.
    EXPECT_TRUE(file.endsWith(QByteArray("right-bottom pixel):\r\n") + c.rowLines)) << file.toStdString();
  }
}

TEST_F(Commands, SaveAConvertedFourBitPictureOfAnotherOriginWithItsOwnColourTable) {
  // The pass-through and the inversion of a 4 bpp original do not touch the sixteen-colour result
  // (still empty here): the file describes the converted picture itself, with its own table: the
  // original's for the copy, the inverted colours in reverse order for the inversion.
  Load(Picture4bpp(QStringLiteral("p4.bmp"), 4, 1, {0x000000, 0xFF0000}));
  Click("ButtonRien");
  const QString target = folder.filePath(QStringLiteral("copy.txt"));
  Save("sbSaveConvertedImage", target);
  const QByteArray file = ReadFile(target);
  // The star right after entry 1 shows that the table keeps the original's two entries and is not
  // filled up to sixteen.
  EXPECT_TRUE(file.contains("Entry [0] = 0xFF000000\r\nEntry [1] = 0xFFFF0000\r\n*\r\n")) << file.toStdString();
  EXPECT_TRUE(file.endsWith("0x01, 0x01\r\n")) << file.toStdString();

  Click("ButtonInversion");
  const QString inverted = folder.filePath(QStringLiteral("inverted.txt"));
  Save("sbSaveConvertedImage", inverted);
  const QByteArray inverse = ReadFile(inverted);
  // Index i becomes 15 - i: black at 0 turns into white at 15, and red at 1 into cyan at 14. The
  // pixels 0, 1, 0, 1 therefore become 15, 14, 15, 14, which is 0xFE, 0xFE.
  EXPECT_TRUE(inverse.contains("Entry [13] = 0xFF000000\r\nEntry [14] = 0xFF00FFFF\r\n"
                               "Entry [15] = 0xFFFFFFFF\r\n*\r\n"))
      << inverse.toStdString();
  EXPECT_TRUE(inverse.endsWith("0xFE, 0xFE\r\n")) << inverse.toStdString();
}

// The first line follows the path box, not the picture's origin: after the second load the file
// quotes second.bmp although its pixels and its width of 8 come from first.bmp.
TEST_F(Commands, QuoteTheNewPathInTheConvertedFileAfterANewOriginal) {
  Load(Picture24(QStringLiteral("first.bmp"), 8, 2));
  Click("sbMonochrome");
  const QString second = Picture24(QStringLiteral("second.bmp"), 3, 3);
  Load(second);
  const QString target = folder.filePath(QStringLiteral("converted.txt"));
  Save("sbSaveConvertedImage", target);
  const QByteArray file = ReadFile(target);
  EXPECT_TRUE(file.startsWith(SourceLine(second))) << file.left(120).toStdString();
  EXPECT_TRUE(file.contains("Image width = 8 pixels\r\n")) << "the converted picture of the first original";
}

// ---- BMP export ----

TEST_F(Commands, SaveTheConvertedPictureAsBmpAddingTheExtensionByTheRule) {
  Load(Picture24(QStringLiteral("rgb.bmp"), 9, 5));
  Click("sb16colors");
  struct Case {
    const char* chosen;
    const char* written;
  };
  // Only an ending of exactly .bmp or .BMP is kept. Mixed case such as .Bmp, another extension or
  // none at all gets .bmp added, and the status line must show the name with that addition.
  const Case cases[] = {
      {"sky", "sky.bmp"},          {"sky2.bmp", "sky2.bmp"},         {"sky3.BMP", "sky3.BMP"},
      {"sky4.Bmp", "sky4.Bmp.bmp"}, {"sky5.txt", "sky5.txt.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const QString written = folder.filePath(QString::fromUtf8(c.written));
    Save("sbSaveConvertedBMP", folder.filePath(QString::fromUtf8(c.chosen)));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(form->statusText(), QStringLiteral("The image has been saved in ") + written);
    // Reading the file back shows that it is a complete BMP. The odd width of 9 matters at 4 bpp,
    // where the last byte of a row holds a single pixel.
    const TBitmap back = LoadedPicture(ToPath(written));
    EXPECT_EQ(back.PixelFormat(), pf4bit);
    EXPECT_EQ(back.Width(), 9);
    EXPECT_EQ(back.Height(), 5);
  }
  const std::vector<DialogQuestion> saves = dialogs.Asked(DialogQuestion::Kind::Save);
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves[0].dialog, QStringLiteral("SaveDialogBMP"));
  EXPECT_EQ(saves[0].filter, QStringLiteral(".bmp (*.bmp)"));
}

TEST_F(Commands, AskBeforeReplacingTheBmpFileTheExtendedNameNames) {
  Load(Picture24(QStringLiteral("rgb.bmp"), 9, 5));
  Click("sbMonochrome");
  const QString existing = WriteFile(QStringLiteral("sky.bmp"), std::string("old bytes"));
  const QString status = form->statusText();

  dialogs.Answer(BoxAnswer::Cancel);
  // The chosen name "sky" does not exist, only "sky.bmp" does. The question can come up only if
  // the extension is added before the check for an existing file; the other order would replace
  // the file unasked.
  Save("sbSaveConvertedBMP", folder.filePath(QStringLiteral("sky")));
  EXPECT_EQ(ReadFile(existing), QByteArray("old bytes"));
  EXPECT_EQ(form->statusText(), status);
  ASSERT_EQ(dialogs.Asked(DialogQuestion::Kind::OkCancel).size(), 1u);
  EXPECT_EQ(dialogs.Asked(DialogQuestion::Kind::OkCancel)[0].caption, QStringLiteral("Warning"));

  dialogs.Answer(BoxAnswer::Ok);
  Save("sbSaveConvertedBMP", folder.filePath(QStringLiteral("sky")));
  // Comparing with the encoder's whole output proves that the old content is replaced and not
  // merely overwritten at its start.
  const std::vector<std::uint8_t> converted = EncodeBmp(form->convertedPicture());
  EXPECT_EQ(ReadFile(existing), QByteArray(reinterpret_cast<const char*>(converted.data()),
                                            static_cast<qsizetype>(converted.size())));
  EXPECT_EQ(form->statusText(), QStringLiteral("The image has been saved in ") + existing);
}

}  // namespace
}  // namespace tarnwick::testing
