#include "convert/conversions.h"

#include <stdexcept>

namespace tarnwick {

std::optional<std::string> ConversionRefusal(Conversion conversion, bool image1Imported, bool image1Supported,
                                             TPixelFormat originalFormat) {
  if (!image1Imported) return "No original picture imported !";
  if (!image1Supported) return "The format of the imported picture is not supported !";
  switch (conversion) {
    case Conversion::Monochrome:
      if (originalFormat == pf1bit) return "The original picture is already in 1 bpp format !";
      if (originalFormat != pf24bit && originalFormat != pf4bit) return "";
      return std::nullopt;
    case Conversion::SixteenColors:
      if (originalFormat == pf4bit) return "The original picture is already in 4 bpp format !";
      if (originalFormat == pf1bit) return "The original picture is in 1 bpp format!";
      if (originalFormat != pf24bit) return "";
      return std::nullopt;
    case Conversion::Darken:
      if (originalFormat != pf24bit) return "The original picture is not in 24 bpp format !";
      return std::nullopt;
    case Conversion::Copy:
    case Conversion::Invert:
      // A supported picture is always 1, 4 or 24 bpp; anything else ends without a message, as
      // the two conversions above do.
      if (!IsSupportedFormat(originalFormat)) return "";
      return std::nullopt;
  }
  return "";
}

ConversionOutput RunConversion(Conversion conversion, const TBitmap& original, SixteenColourResult& result) {
  switch (conversion) {
    case Conversion::Monochrome: {
      const bool from4bpp = original.PixelFormat() == pf4bit;
      return {ConvertToMonochrome(original),
              from4bpp ? "The original picture in 4 bpp format has been converted in 1 bpp format."
                       : "The original picture in 24 bpp format has been converted in 1 bpp format."};
    }
    case Conversion::SixteenColors:
      return {ConvertTo16Colors(original, result),
              "The original picture in 24 bpp format has been converted in 4 bpp format."};
    case Conversion::Copy:
      return {CopyPicture(original), "Original image transfered."};
    case Conversion::Darken:
      return {DarkenPicture(original), "The color of the converted image are 10% darker than the orginal image."};
    case Conversion::Invert:
      return {InvertPicture(original), "The color of the original picture have been inverted."};
  }
  throw std::invalid_argument("unknown conversion");
}

}  // namespace tarnwick
