#include "convert/conversions.h"

#include <stdexcept>

namespace tarnwick {

TBitmap RunConversion(Conversion conversion, const TBitmap& original, const ConversionOptions& options) {
  if (conversion != Conversion::Monochrome && conversion != Conversion::SixteenColors &&
      options != ConversionOptions{}) {
    throw std::invalid_argument("only the monochrome and sixteen-colour conversions take options");
  }
  switch (conversion) {
    case Conversion::Monochrome: return ConvertToMonochrome(original, options);
    case Conversion::SixteenColors: return ConvertTo16Colors(original, options);
    case Conversion::Copy: return CopyPicture(original);
    case Conversion::Darken: return DarkenPicture(original);
    case Conversion::Invert: return InvertPicture(original);
  }
  throw std::invalid_argument("unknown conversion");
}

TBitmap RunConversion(Conversion conversion, const PixelRows& original, const ConversionOptions& options) {
  switch (conversion) {
    case Conversion::Monochrome: return ConvertToMonochrome(original, options);
    case Conversion::SixteenColors: return ConvertTo16Colors(original, options);
    case Conversion::Copy:
    case Conversion::Darken:
    case Conversion::Invert: break;
  }
  throw std::invalid_argument("only the monochrome and sixteen-colour conversions read rows as they go");
}

}  // namespace tarnwick
