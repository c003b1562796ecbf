// The options that fit a picture to a display (--crop, --rotate, --flip, --resize, --fit, --filter,
// --background): their values read and checked as the command line is parsed.
#pragma once

#include <optional>
#include <string_view>

#include "cli/command_line.h"
#include "convert/fit.h"

namespace tarnwick::cli {

// Take() reads one of them, named with its dashes ("--crop"); Finish() checks them together and
// puts them into the invocation. Each throws UsageError.
class FitOptions {
 public:
  void Take(std::string_view option, std::string_view value);
  void Finish(Invocation& inv) const;

 private:
  // Each as given; nullopt when not given (the steps' defaults then hold).
  std::optional<CropArea> crop_;
  std::optional<int> rotate_;
  std::optional<Flip> flip_;
  std::optional<ResizeTo> resize_;
  std::optional<FitMode> fit_;
  std::optional<ResizeFilter> filter_;
  std::optional<RgbColour> background_;
};

}  // namespace tarnwick::cli
