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
  FitSteps steps_;
  bool rotateGiven_ = false;
  bool fitGiven_ = false;
  bool filterGiven_ = false;
  std::optional<RgbColour> background_;
};

}  // namespace tarnwick::cli
