/*
 * Turns the text of the picture-fitting options into typed values and stores them in an
 * invocation. Take() picks the parser for an option and keeps its result in the matching member; a
 * parser either returns a complete value or throws UsageError quoting the text. Finish() has to
 * run after the last Take(), because only then can it tell whether options that depend on --resize
 * came with one.
 */
#include "cli/fit_options.h"

#include "cli/option_text.h"
#include "export/hex_text.h"

#include <array>
#include <string>

namespace tarnwick::cli {

namespace {

// "WxH": both sizes at least 1.
std::optional<ResizeTo> SizePair(std::string_view text) {
  // The split is at the first 'x', so in "640x480x2" the height text is "480x2", which WholeNumber
  // refuses.
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = WholeNumber(text.substr(0, x));
  const std::optional<int> height = WholeNumber(text.substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1) return std::nullopt;
  return ResizeTo{*width, *height};
}

CropArea ParseCrop(std::string_view text) {
  const auto plus = text.find('+');
  const auto second = plus == std::string_view::npos ? plus : text.find('+', plus + 1);
  const std::optional<ResizeTo> size = plus == std::string_view::npos ? std::nullopt : SizePair(text.substr(0, plus));
  // For "640x480+10+20" the signs stand at 7 and 10, so X is the 2 characters from 8, "10", and Y
  // is the rest, "20". A third '+' would land in Y's text and be refused.
  const std::optional<int> x = second == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(plus + 1, second - plus - 1));
  const std::optional<int> y = second == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(second + 1));
  if (!size || !x || !y)
    throw UsageError("--crop takes WxH+X+Y (W x H pixels from the pixel X, Y; W and H at least 1), not " + Quote(text));
  return {size->width, size->height, *x, *y};
}

ResizeTo ParseResize(std::string_view text) {
  if (std::optional<ResizeTo> both = SizePair(text)) return *both;
  // A 0 marks the side not given: "x600" becomes {0, 600} and "800" becomes {800, 0}. "800x" and
  // "0x600" match no form and reach the throw.
  if (text.starts_with('x')) {
    if (const std::optional<int> height = WholeNumber(text.substr(1)); height && *height >= 1) return {0, *height};
  } else if (const std::optional<int> width = WholeNumber(text); width && *width >= 1) {
    return {*width, 0};
  }
  throw UsageError("--resize takes WxH, W or xH, each size at least 1, not " + Quote(text));
}

int ParseRotate(std::string_view text) {
  // Only these three digit strings get through, so WholeNumber has a value to dereference.
  if (text == "90" || text == "180" || text == "270") return *WholeNumber(text);
  throw UsageError("--rotate takes 90, 180 or 270 (degrees clockwise), not " + Quote(text));
}

Flip ParseFlip(std::string_view text) {
  if (text == "h") return Flip::Horizontal;
  if (text == "v") return Flip::Vertical;
  throw UsageError("--flip takes h (mirror left-right) or v (upside down), not " + Quote(text));
}

FitMode ParseFitMode(std::string_view text) {
  if (text == "contain") return FitMode::Contain;
  if (text == "cover") return FitMode::Cover;
  if (text == "stretch") return FitMode::Stretch;
  throw UsageError("--fit takes contain, cover or stretch, not " + Quote(text));
}

ResizeFilter ParseFilter(std::string_view text) {
  if (text == "smooth") return ResizeFilter::Smooth;
  if (text == "nearest") return ResizeFilter::Nearest;
  throw UsageError("--filter takes smooth or nearest, not " + Quote(text));
}

RgbColour ParseColour(std::string_view text) {
  if (text == "white") return kWhiteColour;
  if (text == "black") return kBlackColour;
  if (text.size() == 7 && text.front() == '#') {
    std::array<std::uint8_t, 3> channels{};
    bool valid = true;
    // Each channel is two digits: in "#1A2B3C" the second pair, 2 and B, gives 2 * 16 + 11 = 43. A
    // bad digit ends the loop and leads to the throw below.
    for (std::size_t i = 0; i < 3 && valid; ++i) {
      const int high = exporting::hex::HexDigitValue(text[1 + 2 * i]);
      const int low = exporting::hex::HexDigitValue(text[2 + 2 * i]);
      valid = high >= 0 && low >= 0;
      if (valid) channels[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (valid) return {channels[0], channels[1], channels[2]};
  }
  throw UsageError("--background takes #RRGGBB, white or black, not " + Quote(text));
}

}  // namespace

// A repeated option overwrites its earlier value, and an unknown name changes nothing.
void FitOptions::Take(std::string_view option, std::string_view value) {
  if (option == "--crop") {
    crop_ = ParseCrop(value);
  } else if (option == "--rotate") {
    rotate_ = ParseRotate(value);
  } else if (option == "--flip") {
    flip_ = ParseFlip(value);
  } else if (option == "--resize") {
    resize_ = ParseResize(value);
  } else if (option == "--fit") {
    fit_ = ParseFitMode(value);
  } else if (option == "--filter") {
    filter_ = ParseFilter(value);
  } else if (option == "--background") {
    background_ = ParseColour(value);
  }
}

void FitOptions::Finish(Invocation& inv) const {
  // How to scale means nothing without a size to scale to; a single size keeps the proportions,
  // so there is nothing to contain, cover or stretch.
  if (fit_ && !(resize_ && resize_->width > 0 && resize_->height > 0))
    throw UsageError("--fit applies to --resize WxH (both sizes given)");
  // One size is enough here, unlike for --fit.
  if (filter_ && !resize_) throw UsageError("--filter applies to --resize");
  // Both checks come before the first write, so a throw leaves `inv` untouched.
  const FitSteps defaults;
  inv.fit.crop = crop_;
  inv.fit.rotate = rotate_.value_or(defaults.rotate);
  inv.fit.flip = flip_;
  inv.fit.resize = resize_;
  inv.fit.fit = fit_.value_or(defaults.fit);
  inv.fit.filter = filter_.value_or(defaults.filter);
  inv.fit.background = background_.value_or(defaults.background);
}

}  // namespace tarnwick::cli
