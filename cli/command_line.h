// The command line of tarnwick-cli: what the user asked for, checked before anything is read.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/conversions.h"
#include "convert/fit.h"
#include "export/display_layout.h"
#include "export/lvgl_image.h"

namespace tarnwick::cli {

// A command line that cannot be run. what() says why, in a sentence of its own.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Command { Info, Hex, Convert, Unhex };

// What `hex` and `convert` write for a hex output: the hex data file, the picture as a C header,
// the raw bytes of its layout, LVGL's image descriptor in a C file, or LVGL's binary image file.
enum class HexFormat { Hex, C, Bin, Lvgl, LvglBin };

// The name that stands for standard output in place of an output file.
inline constexpr const char* kStandardOutput = "-";

struct Invocation {
  Command command = Command::Info;
  std::vector<std::string> inputs;        // the pictures (unhex: hex data files), as given
  std::optional<Conversion> conversion;   // convert
  ConversionOptions conversionOptions;    // convert: --threshold, --grey, --dither, --palette-method
  std::optional<std::string> hexOutput;   // hex: -o; convert: --hex
  std::optional<std::string> bmpOutput;   // convert: --bmp; unhex: -o
  std::optional<std::string> outDir;      // several inputs, output names derived from theirs
  std::optional<std::string> source;      // the hex data file's source text instead of the input path
  bool force = false;                     // replace existing output files
  HexFormat hexFormat = HexFormat::Hex;   // --format
  std::optional<std::string> cName;       // --name: the C header's names (a C identifier)
  exporting::DisplayLayout layout = exporting::DisplayLayout::Rows;  // --layout
  exporting::OneIs oneIs = exporting::OneIs::Stored;                  // --one-is
  exporting::Padding padding = exporting::Padding::Zeros;             // --padding
  bool paletteRgb565 = false;                                         // --palette rgb565
  bool progmem = false;                                               // --progmem
  bool split = false;                                                 // --split
  // --frames all: every frame of an animation (a GIF's; one for any other picture), written as
  // one C header or binary file, and convert's BMPs one a frame (NAME_000.bmp, ...).
  bool allFrames = false;
  std::optional<exporting::LvglVersion> lvgl;                         // --lvgl (default 9)
  std::optional<unsigned> jobs;  // --jobs: pictures done side by side (default: one per core)
  // hex, convert: --crop, --rotate, --flip, --resize, --fit, --filter, and --background (white when
  // not given) as the padding of --fit contain and what transparent pixels are laid over.
  FitSteps fit;
};

struct ParsedCommandLine {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  Invocation invocation;  // for Run
};

// Parses the arguments after the program name. Throws UsageError.
ParsedCommandLine ParseCommandLine(std::span<const std::string> args);

// The --help text.
std::string HelpText();

}  // namespace tarnwick::cli
