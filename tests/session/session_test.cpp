/*
 * Drives a TSession through load, convert and save, checking each outcome's kind and exact text,
 * then the pictures held in memory or the files written. Input pictures are built in memory and
 * written to the test's own folder, so no sample files are needed. A save pulls its target and any
 * permission to replace from ScriptedChoices, so a test queues the answers before it calls the
 * save. Queues and session state carry over from one step to the next within a test, which makes
 * the order of the steps part of what is checked.
 */
#include "session/session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/c_header.h"
#include "export/hex_file.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/files.h"
#include "tests/support/picture_encoders.h"

namespace tarnwick {
namespace {

using namespace testing;

// Answers a save command's questions from a script and records what was asked.
class ScriptedChoices final : public TSaveChoices {
 public:
  // Consumed front to back, one entry per question. An entry of nullopt plays a user who cancels,
  // whereas an empty queue means that the test expected no question.
  std::deque<std::optional<SaveTarget>> targets;
  std::deque<bool> replies;
  std::vector<std::string> askedToReplace;

  std::optional<SaveTarget> ChooseTarget() override {
    // Checked first because front() on an empty deque is undefined. The exception turns an
    // unplanned question into a test failure.
    if (targets.empty()) throw std::logic_error("no target scripted");
    auto target = targets.front();
    targets.pop_front();
    return target;
  }
  bool MayReplace(const std::filesystem::path& path) override {
    // Recorded before the reply is looked up, so the list also holds a question that had no
    // scripted reply.
    askedToReplace.push_back(path.string());
    if (replies.empty()) throw std::logic_error("no reply scripted");
    const bool reply = replies.front();
    replies.pop_front();
    return reply;
  }
};

// GoogleTest builds a new fixture for each test, so the folder and the session start empty every
// time. The session is declared after the folder and is therefore destroyed before it.
class Session : public ::testing::Test {
 protected:
  // A picture file in the test's folder: 24 bpp pattern, or 1 / 4 / 8 bpp indices.
  std::filesystem::path Picture(const std::string& name, int bitsPerPixel, int width = 5, int height = 3) {
    // Indexed pictures get black and white only, even at 4 and 8 bpp, so the indices written below
    // must stay 0 or 1. With no palette, a 24 bpp file has a colour count of 0.
    const std::vector<std::uint32_t> palette = bitsPerPixel == 24 ? std::vector<std::uint32_t>{}
                                                                  : std::vector<std::uint32_t>{0x000000, 0xFFFFFF};
    // At 24 bpp, pixel (1, 1) is 3 * 0x103070 = 0x309150, and (0, 0) is black. The factor is
    // unsigned because the 2000 x 1500 picture reaches x + 2y = 4997, where the product wraps past
    // 32 bits.
    WriteFileBytes(dir / name, BmpFile(width, height, bitsPerPixel, palette, [bitsPerPixel](int x, int y) {
                     return bitsPerPixel == 24 ? 0x103070u * static_cast<std::uint32_t>(x + 2 * y)
                                               : static_cast<std::uint32_t>(x + y) % 2;
                   }));
    return dir / name;
  }

  TempDir dir;
  TSession session;
};

TEST(ErrorBoxText, AddsAFullStopOnlyAfterACharacterAboveTheFullStop) {
  struct Case {
    const char* message;
    const char* expected;
  };
  // Only the last byte counts, so the full stops inside the second message change nothing. The
  // accented letter ends in byte 0xA9, which has to compare as unsigned: as a negative char it
  // would lie below '.' and get no full stop. An empty message has no last byte and stays empty.
  const Case cases[] = {
      {"Bitmap image is not valid", "Bitmap image is not valid."},
      {"Cannot open file \"/x/a.bmp\". No such file or directory",
       "Cannot open file \"/x/a.bmp\". No such file or directory."},
      {"Ends in a full stop.", "Ends in a full stop."},
      {"Exclaims !", "Exclaims !"},
      {"Closes (a bracket)", "Closes (a bracket)"},
      {"Ends in a blank ", "Ends in a blank "},
      {"Ends in a comma,", "Ends in a comma,"},   // ',' lies below '.'
      {"Ends in a slash/", "Ends in a slash/."},  // '/' lies just above '.'
      {"I/O error 5", "I/O error 5."},
      {"Ends in \xC3\xA9", "Ends in \xC3\xA9."},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorBoxText(c.message), c.expected);
  }
}

TEST(CurrentErrorText, NamesEveryKindOfError) {
  // CurrentErrorText takes no argument and works on the exception being handled, so it has to be
  // called inside the catch block. The parameter is auto because each lambda passed in has its own
  // type.
  const auto textOf = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return CurrentErrorText();
    }
    // Reached only if the thrower returns normally; the text then matches none of the
    // expectations.
    return std::string("nothing thrown");
  };
  EXPECT_EQ(textOf([] { throw std::runtime_error("Stream read error"); }), "Stream read error.");
  // The text of bad_alloc's what() varies between standard libraries, so a fixed sentence is
  // expected instead.
  EXPECT_EQ(textOf([] { throw std::bad_alloc(); }), "Out of memory.");
  // An int is no std::exception and carries no message, so this covers the catch-all case.
  EXPECT_EQ(textOf([] { throw 42; }), "Unknown error.");
}

TEST_F(Session, ChecksTheConversionsPreconditionsInOrder) {
  const std::string noOriginal = "No original picture imported !";
  const std::string unsupported = "The format of the imported picture is not supported !";
  struct Case {
    int bitsPerPixel;  // 0: nothing loaded
    Conversion conversion;
    std::string refusal;  // empty: the conversion runs
  };
  // The rows follow the order of the checks: a picture must be present, its format must be
  // supported, and then the conversion's own demand on the depth applies. So 8 bpp with
  // SixteenColors reports the unsupported format, not a depth problem. Monochrome takes 4 bpp,
  // while Darken takes neither 1 nor 4 bpp.
  const Case cases[] = {
      {0, Conversion::Monochrome, noOriginal},
      {0, Conversion::Invert, noOriginal},
      {8, Conversion::SixteenColors, unsupported},
      {8, Conversion::Copy, unsupported},
      {1, Conversion::Monochrome, "The original picture is already in 1 bpp format !"},
      {4, Conversion::Monochrome, ""},
      {4, Conversion::SixteenColors, "The original picture is already in 4 bpp format !"},
      {1, Conversion::SixteenColors, "The original picture is in 1 bpp format!"},
      {24, Conversion::SixteenColors, ""},
      {1, Conversion::Darken, "The original picture is not in 24 bpp format !"},
      {4, Conversion::Darken, "The original picture is not in 24 bpp format !"},
      {24, Conversion::Darken, ""},
      {1, Conversion::Copy, ""},
      {4, Conversion::Invert, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bitsPerPixel << " bpp, conversion " << static_cast<int>(c.conversion));
    // A new session per row keeps an earlier row's converted picture from making Image2Imported
    // true.
    TSession fresh;
    if (c.bitsPerPixel != 0) {
      // Loading 8 bpp also ends in Done; the lack of support shows only when a conversion is
      // tried.
      ASSERT_EQ(fresh.Load(Picture("p.bmp", c.bitsPerPixel)).kind, Outcome::Kind::Done);
    }
    const Outcome outcome = fresh.Convert(c.conversion);
    if (c.refusal.empty()) {
      EXPECT_EQ(outcome.kind, Outcome::Kind::Done) << outcome.text;
      EXPECT_TRUE(fresh.Image2Imported());
    } else {
      EXPECT_EQ(outcome.kind, Outcome::Kind::Refused);
      EXPECT_EQ(outcome.text, c.refusal);
      EXPECT_FALSE(fresh.Image2Imported());
    }
  }
}

TEST_F(Session, LoadsReportsAndKeepsThePictureWhenALoadFails) {
  EXPECT_EQ(session.Load(dir / "missing.bmp").text, "The picture does not exist.");
  const Outcome loaded = session.Load(Picture("rgb.bmp", 24, 7, 2));
  EXPECT_EQ(loaded.kind, Outcome::Kind::Done);
  EXPECT_EQ(loaded.text, "Imported image: 7x2 px in 24 bits per pixel format.");
  // An 8 bpp picture does replace the one held, but it is flagged as unsupported, so the two
  // queries below differ.
  EXPECT_EQ(session.Load(Picture("eight.bmp", 8)).text, "The format of the picture is not supported.");
  EXPECT_TRUE(session.Image1Imported());
  EXPECT_FALSE(session.Image1Supported());

  // Brings back a supported picture 7 pixels wide. The 8 bpp one is 5 wide, so the width checked
  // after the failed load tells which picture survived.
  ASSERT_EQ(session.Load(dir / "rgb.bmp").kind, Outcome::Kind::Done);
  // Five bytes end inside the 14-byte BMP file header, so reading fails before any picture exists.
  WriteFileBytes(dir / "bad.bmp", {'B', 'M', 1, 2, 3});
  const Outcome failed = session.Load(dir / "bad.bmp");
  EXPECT_EQ(failed.kind, Outcome::Kind::Failed);
  EXPECT_EQ(failed.text, "Stream read error.");
  EXPECT_EQ(session.Original().Width(), 7) << "the failed load left the picture as it was";
  EXPECT_TRUE(session.Image1Supported());
}

// The window shows a picture whose pixel data ends early (the missing pixels 0); the session only
// says so, for tarnwick-cli to refuse it. A later whole picture clears it; a failed load keeps it.
TEST_F(Session, LoadsAPictureWhosePixelDataEndsEarlyAndSaysSo) {
  EXPECT_EQ(session.PixelDataShortfall(), std::nullopt);
  Bytes cut = ReadFileBytes(Picture("cut.bmp", 24, 5, 3));  // stride 16
  // The pixel array is 3 rows of 16 bytes, 48 in all, and ends the file. Dropping 20 leaves 28:
  // the whole bottom row, which is stored first, and 12 bytes of the middle one.
  cut.resize(cut.size() - 20);
  WriteFileBytes(dir / "cut.bmp", cut);
  const Outcome loaded = session.Load(dir / "cut.bmp");
  EXPECT_EQ(loaded.kind, Outcome::Kind::Done);
  EXPECT_EQ(loaded.text, "Imported image: 5x3 px in 24 bits per pixel format.");
  EXPECT_EQ(session.PixelDataShortfall(), "the pixel data ends after 28 of 48 bytes");
  WriteFileBytes(dir / "bad.bmp", {'B', 'M', 1, 2, 3});
  ASSERT_EQ(session.Load(dir / "bad.bmp").kind, Outcome::Kind::Failed);
  EXPECT_EQ(session.PixelDataShortfall(), "the pixel data ends after 28 of 48 bytes");
  ASSERT_EQ(session.Load(Picture("whole.bmp", 24)).kind, Outcome::Kind::Done);
  EXPECT_EQ(session.PixelDataShortfall(), std::nullopt);
}

// Any of the four formats loads, by signature; the session keeps which one it was, lays
// transparency over the background the options name, and a cut PNG never counts as a shortfall:
// it is refused.
TEST_F(Session, LoadsEveryPictureFormatAndKeepsWhichItWas) {
  EXPECT_EQ(session.OriginalFileFormat(), PictureFileFormat::Bmp);
  PngContent png;
  png.width = 2;
  png.colourType = 6;
  // Two RGBA pixels: opaque red, then one with alpha 0 that must show the background.
  png.rows = {255, 0, 0, 255, 0, 0, 0, 0};
  WriteFileBytes(dir / "alpha.bmp", EncodePng(png));  // a PNG, whatever its name
  PictureReadOptions options;
  options.background = {0, 0, 200, 0};
  const Outcome loaded = session.Load(dir / "alpha.bmp", options);
  EXPECT_EQ(loaded.text, "Imported image: 2x1 px in 24 bits per pixel format.");
  EXPECT_EQ(session.OriginalFileFormat(), PictureFileFormat::Png);
  EXPECT_EQ(session.PixelDataShortfall(), std::nullopt);
  const std::uint8_t* row = session.Original().ScanLine(0);
  // Rows hold blue, green, red. The red pixel reads 0, 0, 255, and the transparent one becomes the
  // background's blue, 200, 0, 0.
  EXPECT_EQ(std::vector<int>(row, row + 6), (std::vector<int>{0, 0, 255, 200, 0, 0}));

  Bytes cut = EncodePng(png);
  // A PNG ends in a 12-byte IEND chunk, so losing 20 bytes also cuts into the chunk before it.
  cut.resize(cut.size() - 20);
  WriteFileBytes(dir / "cut.png", cut);
  EXPECT_EQ(session.Load(dir / "cut.png").text, "PNG file is damaged: the file ends too early.");
  EXPECT_EQ(session.OriginalFileFormat(), PictureFileFormat::Png);
  ASSERT_EQ(session.Load(Picture("rgb.bmp", 24)).kind, Outcome::Kind::Done);
  EXPECT_EQ(session.OriginalFileFormat(), PictureFileFormat::Bmp);
}

// tarnwick-cli converts a 24 bpp BMP from its rows as they are read from the file it opened: the
// converted picture and the outcome of Load and Convert, without holding the original (a large one
// costs almost nothing beyond its result). Other files and conversions are refused, changing nothing.
TEST_F(Session, ConvertsA24BitFileWithoutHoldingIt) {
  // The reference session, which holds the original and converts it the ordinary way. The
  // fixture's session only opens the same file.
  TSession whole;
  ASSERT_TRUE(whole.Load(Picture("rgb.bmp", 24, 7, 5)).ok());
  for (const Conversion conversion : {Conversion::Monochrome, Conversion::SixteenColors}) {
    const Outcome expected = whole.Convert(conversion);
    ASSERT_TRUE(session.Open(dir / "rgb.bmp").ok());
    const Outcome outcome = session.ConvertOpenedRows(conversion);
    EXPECT_EQ(outcome.kind, Outcome::Kind::Done);
    EXPECT_EQ(outcome.text, expected.text);
    // Comparing the encoded files covers size, depth, colours and pixels at once.
    EXPECT_EQ(EncodeBmp(session.Converted()), EncodeBmp(whole.Converted()));
    EXPECT_TRUE(session.Image2Imported());
    EXPECT_FALSE(session.Image1Imported());
  }
  // Copied before the refused calls, so that the comparison below can show they left the result
  // alone.
  const TBitmap converted = session.Converted();
  EXPECT_EQ(session.ConvertOpenedRows(Conversion::Invert).kind, Outcome::Kind::Failed);
  ASSERT_TRUE(session.Open(Picture("four.bmp", 4)).ok());
  EXPECT_EQ(session.ConvertOpenedRows(Conversion::Monochrome).kind, Outcome::Kind::Failed);
  EXPECT_EQ(EncodeBmp(session.Converted()), EncodeBmp(converted));
  EXPECT_EQ(session.Open(dir / "missing.bmp").text, "The picture does not exist.");

  // Written outside the measured lambda, so that building the 6000 x 1500 bytes of rows is not
  // part of the measured work.
  Picture("large.bmp", 24, 2000, 1500);  // 9 MB of pixels
  Outcome outcome;
  const std::uint64_t grown = PeakMemoryGrowth([&] {
    outcome = session.Open(dir / "large.bmp");
    // Converts only after a successful open, so a failed open stays in outcome and is reported by
    // the check below.
    if (outcome.ok()) outcome = session.ConvertOpenedRows(Conversion::Monochrome);
  });
  EXPECT_TRUE(outcome.ok());
  EXPECT_LT(grown, std::uint64_t{9'000'000} / 4) << "the 375 kB result and the blocks read";
}

TEST_F(Session, WritesTheConvertedPictureThatIsShownNotAnEarlierSixteenColourOne) {
  ASSERT_TRUE(session.Load(Picture("rgb.bmp", 24)).ok());
  ASSERT_TRUE(session.Convert(Conversion::SixteenColors).ok());
  // Both converted pictures are 4 bpp, so only the different size can show which one gets written.
  ASSERT_TRUE(session.Load(Picture("four.bmp", 4, 2, 2)).ok());
  ASSERT_TRUE(session.Convert(Conversion::Invert).ok());

  // The converted 4 bpp picture is written from its own rows: 2 x 2, not the 5 x 3 of the
  // sixteen-colour picture before it.
  ScriptedChoices choices;
  choices.targets.push_back(SaveTarget::Path((dir / "inverted.txt").string()));
  ASSERT_TRUE(session.SaveConvertedHex("four.bmp", choices).ok());
  EXPECT_NE(ReadFileText(dir / "inverted.txt").find("Image width = 2 pixels"), std::string::npos);
}

TEST_F(Session, SavesAskBeforeReplacingAndApplyTheBmpNameRule) {
  ASSERT_TRUE(session.Load(Picture("rgb.bmp", 24)).ok());
  ASSERT_TRUE(session.Convert(Conversion::Monochrome).ok());
  WriteFileBytes(dir / "old.bmp", {1, 2, 3});
  ScriptedChoices choices;

  // No reply is queued here, so asking about a replacement after the cancelled choice would throw.
  choices.targets.push_back(std::nullopt);
  EXPECT_EQ(session.SaveConvertedBmp(choices).kind, Outcome::Kind::Cancelled);

  choices.targets.push_back(SaveTarget::Path((dir / "old").string()));  // names old.bmp by the rule
  choices.replies.push_back(false);
  EXPECT_EQ(session.SaveConvertedBmp(choices).kind, Outcome::Kind::Cancelled);
  EXPECT_EQ(ReadFileBytes(dir / "old.bmp"), (std::vector<std::uint8_t>{1, 2, 3}));

  // The refused save used up both of its answers, so the retry needs a new target and a new reply.
  choices.targets.push_back(SaveTarget::Path((dir / "old").string()));
  choices.replies.push_back(true);
  const Outcome saved = session.SaveConvertedBmp(choices);
  EXPECT_EQ(saved.text, "The image has been saved in " + (dir / "old.bmp").string());
  // Both questions name old.bmp, so the name rule is applied before the check for an existing
  // file. The cancelled choice added no question.
  EXPECT_EQ(choices.askedToReplace, (std::vector<std::string>{(dir / "old.bmp").string(), (dir / "old.bmp").string()}));
  EXPECT_EQ(ReadFileBytes(dir / "old.bmp")[0], 'B');

  SaveTarget exact = SaveTarget::Path((dir / "exact.out").string());
  exact.bmpNameRule = false;
  // No reply is queued: exact.out does not exist yet, so nothing has to be asked.
  choices.targets.push_back(exact);
  EXPECT_TRUE(session.SaveConvertedBmp(choices).ok());
  EXPECT_TRUE(std::filesystem::exists(dir / "exact.out"));
}

TEST_F(Session, WritesToADescriptorWithoutAskingAnything) {
  ASSERT_TRUE(session.Load(Picture("rgb.bmp", 24, 2, 1)).ok());
  const std::filesystem::path path = dir / "stream.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // With no replies scripted, a question about replacing would throw, although stream.txt already
  // exists.
  ScriptedChoices choices;
  choices.targets.push_back(SaveTarget::Descriptor(fd, "standard output"));
  const Outcome outcome = session.SaveOriginalHex("rgb.bmp", choices);
  ::close(fd);
  EXPECT_EQ(outcome.text, "The original image has been saved in HEX file: standard output");
  EXPECT_TRUE(ReadFileText(path).starts_with("Hex file extracted from file: rgb.bmp\r\n"));
}

TEST_F(Session, SavesRefuseBeforeAskingWhenThereIsNothingToSave) {
  ScriptedChoices choices;  // any question would throw
  EXPECT_EQ(session.SaveOriginalHex("x", choices).text, "No original image has been imported.");
  EXPECT_EQ(session.SaveConvertedHex("x", choices).text, "The converted image has not been produced.");
  EXPECT_EQ(session.SaveConvertedBmp(choices).text, "The converted image has not been produced.");
  // The 8 bpp picture counts as imported, so the refusal now gives the format as the reason, not a
  // missing picture.
  ASSERT_EQ(session.Load(Picture("eight.bmp", 8)).kind, Outcome::Kind::Done);
  const Outcome refused = session.SaveOriginalHex("x", choices);
  EXPECT_EQ(refused.kind, Outcome::Kind::Refused);
  EXPECT_EQ(refused.text, "The format of the imported picture is not supported !");
}

// tarnwick-cli's --format c: the same saves, the same data, written as a C header.
TEST_F(Session, HexSavesWriteACHeaderOfTheSameDataWhenAsked) {
  ASSERT_TRUE(session.Load(Picture("rgb.bmp", 24, 3, 2)).ok());
  ASSERT_TRUE(session.Convert(Conversion::SixteenColors).ok());
  ScriptedChoices choices;
  // One header goes to a path and the other to a descriptor, so both kinds of target are covered.
  choices.targets.push_back(SaveTarget::Path((dir / "original.h").string()));
  ASSERT_TRUE(session.SaveOriginalHex("rgb.bmp", choices, {HexOutput::Format::CHeader, "logo"}).ok());
  const std::filesystem::path path = dir / "converted.h";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  choices.targets.push_back(SaveTarget::Descriptor(fd, "standard output"));
  ASSERT_TRUE(session.SaveConvertedHex("rgb.bmp", choices, {HexOutput::Format::CHeader, "logo16"}).ok());
  ::close(fd);

  // The expected text comes from the exporter itself, so this checks which picture, file name and
  // identifier the session passes on, not the layout of the header.
  EXPECT_EQ(ReadFileText(dir / "original.h"),
            exporting::FormatCHeader(exporting::HexDataOf(session.Original(), "rgb.bmp"), "logo"));
  EXPECT_EQ(ReadFileText(path),
            exporting::FormatCHeader(exporting::HexDataOf(session.Converted(), "rgb.bmp"), "logo16"));
}

}  // namespace
}  // namespace tarnwick
