/*
 * Feeds PlanJob hand-made header facts and requests, so no picture file is opened or decoded.
 * Small helpers build the two inputs, and both tests walk a table of such pairs. The first table
 * covers plans that are made, comparing where the rows come from and the format written; the
 * second expects EJobRefused and compares its text and its usage flag. The helper's default
 * picture is 20 x 10, and the sizes in the expected messages follow from that, so changing the
 * default means changing them.
 */
#include "session/job_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tarnwick {
namespace {

// What a file's headers say of a w x h picture in `format`.
PictureProbe Probed(PictureFileFormat file, TPixelFormat format, int width = 20, int height = 10) {
  PictureProbe probe;
  probe.format = file;
  probe.width = width;
  probe.height = height;
  probe.pixelFormat = format;
  // Formats other than the three named get 8 bits, which suits the pf8bit case below; another
  // format would need its own branch here.
  probe.bitsPerPixel = format == pf1bit ? 1 : format == pf4bit ? 4 : format == pf24bit ? 24 : 8;
  if (format == pf1bit) probe.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Rows are padded to 32 bits: 20 pixels at 24 bpp are 480 bits, or 60 bytes, and at 1 bpp 20
  // bits become 4 bytes. The cast comes first so that the product is formed in 64 bits.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * probe.bitsPerPixel + 31) / 32 * 4;
  // The three figures agree, which describes a file whose pixel data is complete. A test that
  // wants a damaged file changes one of them afterwards.
  probe.extent = {stride * static_cast<std::uint64_t>(height), stride * static_cast<std::uint64_t>(height),
                  stride * static_cast<std::uint64_t>(height)};
  return probe;
}

// Starts from a default request and lets the caller's function change it, so a table row names
// just the fields that matter to its case.
JobRequest Request(std::function<void(JobRequest&)> set) {
  JobRequest request;
  set(request);
  return request;
}

HexOutput CHeader(exporting::DisplayLayout layout) {
  HexOutput output;
  output.format = HexOutput::Format::CHeader;
  output.layout = layout;
  return output;
}

// The plan decides, from the headers alone, whether the rows are read from the file as the job
// goes, and what format the written picture has.
TEST(JobPlan, ReadsRowsFromTheFileOnlyWhereTheyLieThereAsWritten) {
  struct Case {
    const char* what;
    PictureProbe probe;
    JobRequest request;
    bool rowsFromFile;
    // Empty when the plan leaves the refusal to the session: PlanJob then returns normally instead
    // of throwing.
    std::optional<TPixelFormat> written;
  };
  const HexOutput hexFile;
  // Rows come from the file where a 24 bpp BMP is reduced to 1 or 4 bpp, or where a BMP's hex data
  // file is written. The neighbouring cases change one condition at a time: another conversion,
  // source depth, file format, a rotation first, or a C header. Smooth resizing gives 24 bpp even
  // from 1 bpp, because blended pixels need more than two colours.
  const Case cases[] = {
      {"24 bpp BMP to --mono", Probed(PictureFileFormat::Bmp, pf24bit),
       Request([](JobRequest& r) { r.conversion = Conversion::Monochrome; }), true, pf1bit},
      {"24 bpp BMP to --16", Probed(PictureFileFormat::Bmp, pf24bit),
       Request([](JobRequest& r) { r.conversion = Conversion::SixteenColors; }), true, pf4bit},
      {"24 bpp BMP inverted", Probed(PictureFileFormat::Bmp, pf24bit),
       Request([](JobRequest& r) { r.conversion = Conversion::Invert; }), false, pf24bit},
      {"4 bpp BMP to --mono", Probed(PictureFileFormat::Bmp, pf4bit),
       Request([](JobRequest& r) { r.conversion = Conversion::Monochrome; }), false, pf1bit},
      {"24 bpp PNG to --mono", Probed(PictureFileFormat::Png, pf24bit),
       Request([](JobRequest& r) { r.conversion = Conversion::Monochrome; }), false, pf1bit},
      {"24 bpp BMP fitted, then --mono", Probed(PictureFileFormat::Bmp, pf24bit),
       Request([](JobRequest& r) { r.conversion = Conversion::Monochrome; r.fit.rotate = 90; }), false, pf1bit},
      {"4 bpp BMP's hex data file", Probed(PictureFileFormat::Bmp, pf4bit),
       Request([&](JobRequest& r) { r.hex = hexFile; }), true, pf4bit},
      {"1 bpp BMP as a C header", Probed(PictureFileFormat::Bmp, pf1bit),
       Request([](JobRequest& r) { r.hex = CHeader(exporting::DisplayLayout::Pages); }), false, pf1bit},
      {"1 bpp BMP smoothly resized: 24 bpp", Probed(PictureFileFormat::Bmp, pf1bit),
       Request([](JobRequest& r) { r.fit.resize = ResizeTo{8, 8}; }), false, pf24bit},
      {"--mono of a 1 bpp picture: the session's refusal", Probed(PictureFileFormat::Gif, pf1bit),
       Request([](JobRequest& r) { r.conversion = Conversion::Monochrome; r.oneIs = exporting::OneIs::White; }), false,
       std::nullopt},
      {"an 8 bpp BMP: the session's refusal", Probed(PictureFileFormat::Bmp, pf8bit),
       Request([](JobRequest& r) { r.hex = CHeader(exporting::DisplayLayout::Pages); r.fit.rotate = 90; }), false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // None of these may throw, not even the two the session will refuse later; an exception here
    // would fail the test.
    const JobPlan plan = PlanJob(c.probe, c.request);
    EXPECT_EQ(plan.rowsFromFile, c.rowsFromFile) << c.what;
    EXPECT_EQ(plan.written, c.written) << c.what;
  }
}

// What the command line asks that the picture cannot have is found before any pixel is read, in
// the order the job meets it; usage errors told apart from a refusal of the picture.
TEST(JobPlan, RefusesWhatThePictureCannotHaveBeforeItsPixelsAreRead) {
  PictureProbe shortBmp = Probed(PictureFileFormat::Bmp, pf1bit);
  // A 20 x 10 picture at 1 bpp needs 10 rows of 4 bytes, 40 in all. With 7 present, the message
  // reads "7 of 40 bytes".
  shortBmp.extent.present = 7;
  struct Case {
    const char* what;
    PictureProbe probe;
    JobRequest request;
    std::string message;
    bool usage;
  };
  // The first case breaks two rules at once, and its message shows that the short pixel data is
  // reported before the layout. In the resized pages case the file is 1 bpp, but the check looks
  // at the picture after fitting, which is 24 bpp by then. A zero side in ResizeTo is worked out
  // from the proportions: 2048 wide from 20 x 10 gives a height of 1024.
  const Case cases[] = {
      {"pixel data ending early, before a bad layout", shortBmp,
       Request([](JobRequest& r) { r.hex = CHeader(exporting::DisplayLayout::Rgb565); r.fit.rotate = 90; }),
       "the pixel data ends after 7 of 40 bytes", false},
      {"a crop outside the picture", Probed(PictureFileFormat::Png, pf24bit),
       Request([](JobRequest& r) { r.fit.crop = CropArea{30, 5, 0, 0}; }),
       "the crop 30x5+0+0 lies outside the 20x10 picture", true},
      {"pages of a 24 bpp picture", Probed(PictureFileFormat::Jpeg, pf24bit),
       Request([](JobRequest& r) { r.hex = CHeader(exporting::DisplayLayout::Pages); }),
       "pages needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)", true},
      {"pages of a 1 bpp picture smoothly resized", Probed(PictureFileFormat::Bmp, pf1bit),
       Request([](JobRequest& r) { r.hex = CHeader(exporting::DisplayLayout::Pages); r.fit.resize = ResizeTo{8, 0}; }),
       "pages needs a 1 bpp picture; this one is 24 bpp (convert it with --mono)", true},
      {"an LVGL 8 image wider than its header holds, once resized", Probed(PictureFileFormat::Png, pf24bit),
       Request([](JobRequest& r) {
         // CHeader supplies the layout; the format it set is then replaced by the LVGL one, so the
         // order of these lines matters.
         r.hex = CHeader(exporting::DisplayLayout::Rgb565);
         r.hex->format = HexOutput::Format::LvglC;
         r.hex->lvgl = exporting::LvglVersion::V8;
         r.fit.resize = ResizeTo{2048, 0};
       }),
       "LVGL 8 holds images of up to 2047 x 2047 pixels; this one is 2048 x 1024", true},
      {"--one-is of a sixteen-colour result", Probed(PictureFileFormat::Bmp, pf24bit),
       Request([](JobRequest& r) { r.conversion = Conversion::SixteenColors; r.oneIs = exporting::OneIs::Black; }),
       "--one-is applies to 1 bpp pictures; this one is 4 bpp", true},
  };
  for (const Case& c : cases) {
    try {
      PlanJob(c.probe, c.request);
      // Reached when PlanJob returns without throwing. Without it, a request accepted by mistake
      // would pass unnoticed.
      ADD_FAILURE() << c.what << ": planned";
    } catch (const EJobRefused& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
      // True means the command line asked for something unfitting, false that the picture itself
      // is at fault, as with the data that ends early.
      EXPECT_EQ(e.Usage(), c.usage) << c.what;
    }
  }
}

}  // namespace
}  // namespace tarnwick
