/*
 * Hands a picture to the routine for the requested conversion, first refusing with
 * std::invalid_argument options or row-only input that the routine cannot take.
 */
#include "convert/conversions.h"

#include <stdexcept>

namespace tarnwick {

TBitmap RunConversion(Conversion conversion, const PixelRows& original, const ConversionOptions& options) {
  // Options equal to a default-made ConversionOptions pass for every conversion; changed ones are
  // refused rather than silently dropped.
  if (conversion != Conversion::Monochrome && conversion != Conversion::SixteenColors &&
      options != ConversionOptions{}) {
    throw std::invalid_argument("only the monochrome and sixteen-colour conversions take options");
  }
  // The copy, the darkening and the inversion work on the whole bitmap.
  const auto bitmap = [&original]() -> const TBitmap& {
    // Checked only when a case calls the lambda, so a null Bitmap() does not stop the two
    // row-reading conversions.
    if (original.Bitmap() == nullptr) {
      throw std::invalid_argument("only the monochrome and sixteen-colour conversions read rows as they go");
    }
    return *original.Bitmap();
  };
  switch (conversion) {
    case Conversion::Monochrome: return ConvertToMonochrome(original, options);
    case Conversion::SixteenColors: return ConvertTo16Colors(original, options);
    case Conversion::Copy: return CopyPicture(bitmap());
    case Conversion::Darken: return DarkenPicture(bitmap());
    case Conversion::Invert: return InvertPicture(bitmap());
  }
  // Reached when the value matches no case, such as an integer cast to Conversion.
  throw std::invalid_argument("unknown conversion");
}

}  // namespace tarnwick
