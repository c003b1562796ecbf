#include "convert/conversions.h"

#include <stdexcept>

namespace tarnwick {

TBitmap RunConversion(Conversion conversion, const TBitmap& original) {
  switch (conversion) {
    case Conversion::Monochrome: return ConvertToMonochrome(original);
    case Conversion::SixteenColors: return ConvertTo16Colors(original);
    case Conversion::Copy: return CopyPicture(original);
    case Conversion::Darken: return DarkenPicture(original);
    case Conversion::Invert: return InvertPicture(original);
  }
  throw std::invalid_argument("unknown conversion");
}

}  // namespace tarnwick
