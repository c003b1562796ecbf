#include "session/job_plan.h"

#include "session/texts.h"

namespace tarnwick {

std::optional<std::string_view> ConversionRefusal(Conversion conversion, bool imported, bool supported,
                                                  TPixelFormat format) {
  if (!imported) return texts::kNoOriginalPicture;
  if (!supported) return texts::kImportedNotSupported;
  // A supported picture is 1, 4 or 24 bpp; a conversion that does not take the format ends
  // without a message.
  switch (conversion) {
    case Conversion::Monochrome:
      if (format == pf1bit) return texts::kAlready1bpp;
      if (format != pf24bit && format != pf4bit) return "";
      break;
    case Conversion::SixteenColors:
      if (format == pf4bit) return texts::kAlready4bpp;
      if (format == pf1bit) return texts::kIn1bpp;
      if (format != pf24bit) return "";
      break;
    case Conversion::Darken:
      if (format != pf24bit) return texts::kNotIn24bpp;
      break;
    case Conversion::Copy:
    case Conversion::Invert:
      if (!IsSupportedFormat(format)) return "";
      break;
  }
  return std::nullopt;
}

// A picture no command can convert is refused for that; how much of its data the file holds is
// beside the point (and, where its header's data size is smaller than its rows, not even known).
std::optional<std::string> PixelDataShortfall(bool supported, const PixelDataExtent& extent) {
  if (!supported || !extent.MissesPixels()) return std::nullopt;
  return std::string(texts::kPixelDataEndsAfter) + std::to_string(extent.present) + " of " +
         std::to_string(extent.size) + " bytes";
}

JobPlan PlanJob(const PictureProbe& probe, const JobRequest& request) {
  JobPlan plan;
  // A picture in a format no command takes is the session's to refuse, as the window's.
  if (!IsSupportedFormat(probe.pixelFormat)) return plan;
  if (const std::optional<std::string> shortfall = PixelDataShortfall(true, probe.extent))
    throw EJobRefused(*shortfall, false);

  FittedShape fitted;
  try {
    fitted = FitShapeOf({probe.width, probe.height, probe.pixelFormat, probe.bitsPerPixel,
                         probe.palette.empty() ? nullptr : &probe.palette},
                        request.fit);
  } catch (const EFitRefused& e) {
    throw EJobRefused(e.what(), true);
  }
  TPixelFormat written = fitted.format;
  if (request.conversion) {
    if (ConversionRefusal(*request.conversion, true, true, written)) return plan;
    written = ConvertedFormat(*request.conversion, written);
  }
  plan.written = written;

  if (request.hex) {
    const HexOutput& hex = *request.hex;
    if (const std::optional<std::string> problem = exporting::LayoutProblem(hex.layout, written))
      throw EJobRefused(*problem, true);
    if (hex.format == HexOutput::Format::LvglC || hex.format == HexOutput::Format::LvglBinary) {
      if (const std::optional<std::string> problem =
              exporting::LvglProblem(hex.layout, written, fitted.width, fitted.height, hex.lvgl))
        throw EJobRefused(*problem, true);
    }
  }
  if (request.oneIs != exporting::OneIs::Stored && written != pf1bit)
    throw EJobRefused("--one-is applies to 1 bpp pictures; this one is " + std::to_string(BitsPerPixelOf(*DepthOfFormat(written))) + " bpp",
                      true);

  // The rows lie in the file as a bitmap holds them (the probe vouches for a BMP's whole load).
  const bool rowsInFile = probe.format == PictureFileFormat::Bmp && request.fit.Empty();
  if (request.conversion) {
    plan.rowsFromFile = rowsInFile && probe.pixelFormat == pf24bit &&
                        (*request.conversion == Conversion::Monochrome ||
                         *request.conversion == Conversion::SixteenColors);
  } else {
    plan.rowsFromFile = rowsInFile && request.hex && request.hex->IsStoredRowsHexFile();
  }
  return plan;
}

}  // namespace tarnwick
