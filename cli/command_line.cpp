/*
 * Turns the argument strings into one checked request for the rest of the program, or throws
 * UsageError with the message for the first rule found broken. ParseCommandLine reads the command
 * word, then walks the arguments once, looks each option up in the kOptions table and stores its
 * value in the Invocation. Settings that depend on one another are held back until the walk ends,
 * because options may come in any order: the format, the fitting and the conversion's own options
 * are resolved then. CheckInvocation runs last, since it judges the finished Invocation as a
 * whole. A help or version request leaves early and skips those final checks.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "cli/fit_options.h"
#include "cli/option_text.h"
#include "export/c_header.h"

namespace tarnwick::cli {

namespace {

// One bit a command, so that a table entry can name several: kHex | kConvert is 2 | 4 = 6, and 6 &
// kUnhex (8) is 0, which refuses the option for unhex. A new command needs the next free power of
// two, plus its case in MaskOf and NameOf.
enum CommandMask : unsigned { kInfo = 1, kHex = 2, kConvert = 4, kUnhex = 8 };

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a command is added. The 0 after it shares no bit with an entry of kOptions, so a command without
// a case would have each option refused.
unsigned MaskOf(Command command) {
  switch (command) {
    case Command::Info: return kInfo;
    case Command::Hex: return kHex;
    case Command::Convert: return kConvert;
    case Command::Unhex: return kUnhex;
  }
  return 0;
}

// The command's word for the messages. It has to stay the same word that ParseCommandLine compares
// args[0] with, as the two lists are kept separately.
std::string_view NameOf(Command command) {
  switch (command) {
    case Command::Info: return "info";
    case Command::Hex: return "hex";
    case Command::Convert: return "convert";
    case Command::Unhex: return "unhex";
  }
  return "";
}

// What the parser's switch branches on. Several table entries may share an id: the seven fitting
// options all carry Fitting and are told apart by name. Mono, Sixteen, Copy, Darken and Invert
// have no case of their own in that switch and reach its default, which asks ConversionOf.
enum class OptionId {
  Output, Hex, Bmp, OutDir, Source, Force, Format, Name, Layout, OneIs, Padding, Palette, Progmem, Split, Lvgl, Jobs,
  Frames,
  Mono, Sixteen, Copy, Darken, Invert, Threshold, Grey, Dither, PaletteMethod,
  Fitting,  // read by FitOptions
};

// One row of kOptions. The parser takes from it whether to fetch a value and which commands accept
// the option, so those two rules are changed here and not in the loop.
struct OptionInfo {
  std::string_view name;   // what the messages call it
  std::string_view alias;  // its other spelling, or empty
  OptionId id;
  // When true, the parser guarantees a non-empty value before its switch runs; when false, an
  // attached value such as --force=1 is refused. A case that reads *value must therefore belong to
  // entries with true here.
  bool takesValue;
  unsigned commands;  // CommandMask bits of the commands it applies to
};

// An entry's position is also its index in the parser's array of options already seen, which takes
// its size from this table, so entries can be added or moved freely. The name column is the
// spelling used in the message about a repeated option: -j 2 --jobs 4 is reported as --jobs. No
// entry carries kInfo, so info accepts no option from this table.
constexpr std::array kOptions = {
    OptionInfo{"-o", "--output", OptionId::Output, true, kHex | kUnhex},
    OptionInfo{"--hex", "", OptionId::Hex, true, kConvert},
    OptionInfo{"--bmp", "", OptionId::Bmp, true, kConvert},
    OptionInfo{"--out-dir", "", OptionId::OutDir, true, kHex | kConvert | kUnhex},
    OptionInfo{"--source", "", OptionId::Source, true, kHex | kConvert},
    OptionInfo{"--force", "", OptionId::Force, false, kHex | kConvert | kUnhex},
    OptionInfo{"--format", "", OptionId::Format, true, kHex | kConvert},
    OptionInfo{"--name", "", OptionId::Name, true, kHex | kConvert},
    OptionInfo{"--layout", "", OptionId::Layout, true, kHex | kConvert},
    OptionInfo{"--one-is", "", OptionId::OneIs, true, kHex | kConvert},
    OptionInfo{"--padding", "", OptionId::Padding, true, kHex | kConvert},
    OptionInfo{"--palette", "", OptionId::Palette, true, kHex | kConvert},
    OptionInfo{"--progmem", "", OptionId::Progmem, false, kHex | kConvert},
    OptionInfo{"--split", "", OptionId::Split, false, kHex | kConvert},
    OptionInfo{"--lvgl", "", OptionId::Lvgl, true, kHex | kConvert},
    OptionInfo{"--jobs", "-j", OptionId::Jobs, true, kHex | kConvert | kUnhex},
    OptionInfo{"--frames", "", OptionId::Frames, true, kHex | kConvert},
    OptionInfo{"--mono", "", OptionId::Mono, false, kConvert},
    OptionInfo{"--16", "", OptionId::Sixteen, false, kConvert},
    OptionInfo{"--copy", "", OptionId::Copy, false, kConvert},
    OptionInfo{"--darken", "", OptionId::Darken, false, kConvert},
    OptionInfo{"--invert", "", OptionId::Invert, false, kConvert},
    OptionInfo{"--crop", "", OptionId::Fitting, true, kHex | kConvert},
    OptionInfo{"--rotate", "", OptionId::Fitting, true, kHex | kConvert},
    OptionInfo{"--flip", "", OptionId::Fitting, true, kHex | kConvert},
    OptionInfo{"--resize", "", OptionId::Fitting, true, kHex | kConvert},
    OptionInfo{"--fit", "", OptionId::Fitting, true, kHex | kConvert},
    OptionInfo{"--filter", "", OptionId::Fitting, true, kHex | kConvert},
    OptionInfo{"--background", "", OptionId::Fitting, true, kHex | kConvert},
    OptionInfo{"--threshold", "", OptionId::Threshold, true, kConvert},
    OptionInfo{"--grey", "", OptionId::Grey, true, kConvert},
    OptionInfo{"--dither", "", OptionId::Dither, true, kConvert},
    OptionInfo{"--palette-method", "", OptionId::PaletteMethod, true, kConvert},
};

// Maps the five conversion flags to their conversion. An id added to OptionId without a case in
// the parser's switch ends up here too, gets nullopt, and leaves the Invocation without a
// conversion.
std::optional<Conversion> ConversionOf(OptionId id) {
  switch (id) {
    case OptionId::Mono: return Conversion::Monochrome;
    case OptionId::Sixteen: return Conversion::SixteenColors;
    case OptionId::Copy: return Conversion::Copy;
    case OptionId::Darken: return Conversion::Darken;
    case OptionId::Invert: return Conversion::Invert;
    default: return std::nullopt;
  }
}

// More threads than this only cost memory: each holds a picture.
constexpr unsigned kMaxJobs = 256;

// The conversion's own options, as given, checked against the conversion.
struct ConversionOptionValues {
  // Optional strings keep "not given" apart from "given with the default value". That is how
  // --grey average is still refused beside --copy, although average is what would apply anyway.
  std::optional<std::string> threshold, grey, dither, paletteMethod;
};

// Works in two passes: first each given value is checked and translated, then each option is
// checked against the conversion. A misspelt value is thus reported before a misplaced option. It
// has to run after the argument loop, as --threshold 90 may stand before the --mono it belongs to.
// Options not given keep the defaults of ConversionOptions.
ConversionOptions ConversionOptionsOf(const ConversionOptionValues& given, std::optional<Conversion> conversion) {
  ConversionOptions options;
  // Comparing an empty optional with a value gives false, so both flags are false when no
  // conversion was given.
  const bool mono = conversion == Conversion::Monochrome;
  const bool sixteen = conversion == Conversion::SixteenColors;
  if (given.threshold) {
    const std::string& v = *given.threshold;
    const std::optional<int> level = WholeNumber(v);
    // The length test comes on top of the range test: 0200 is refused for its four characters
    // although its value would fit, 255 passes, and 256 fails the range. The emptiness test must
    // stand before *level is read.
    if (v.size() > 3 || !level || *level > 255)
      throw UsageError("--threshold takes a grey level from 0 to 255, not " + Quote(v));
    options.threshold = level;
  }
  if (given.grey) {
    if (*given.grey != "average" && *given.grey != "luma")
      throw UsageError("--grey takes average or luma, not " + Quote(*given.grey));
    // Only two words get past the check above, so whatever is not luma must be average. A third
    // rule needs both lines changed, or it would silently become Average.
    options.grey = *given.grey == "luma" ? GreyRule::Luma : GreyRule::Average;
  }
  if (given.dither) {
    const std::string& v = *given.dither;
    if (v == "floyd-steinberg") options.dither = Dither::FloydSteinberg;
    else if (v == "atkinson") options.dither = Dither::Atkinson;
    else if (v == "ordered") options.dither = Dither::Ordered;
    else throw UsageError("--dither takes floyd-steinberg, atkinson or ordered, not " + Quote(v));
  }
  if (given.paletteMethod) {
    if (*given.paletteMethod != "frequent" && *given.paletteMethod != "median-cut")
      throw UsageError("--palette-method takes frequent or median-cut, not " + Quote(*given.paletteMethod));
    // The same two-way choice as for --grey: the check above leaves frequent as the only other
    // word.
    options.palette = *given.paletteMethod == "median-cut" ? PaletteMethod::MedianCut : PaletteMethod::Frequent;
  }
  // The caller runs CheckInvocation next, and there convert without a conversion is refused. The
  // commands other than convert also leave here, with plain defaults, because the table gives them
  // none of these four options.
  if (!conversion) return options;  // the missing conversion is reported first
  if (given.threshold && !mono) throw UsageError("--threshold applies to --mono");
  if (given.grey && !mono) throw UsageError("--grey applies to --mono");
  // Dithering is the one option here shared by two conversions; the others belong to exactly one.
  if (given.dither && !mono && !sixteen) throw UsageError("--dither applies to --mono and --16");
  if (given.paletteMethod && !sixteen) throw UsageError("--palette-method applies to --16");
  return options;
}

// --frames all: every frame goes to a C header, a binary file or one BMP a frame; a hex data file
// holds one picture, and the BMPs need names to number.
void CheckFrames(const Invocation& inv) {
  if (!inv.allFrames) return;
  // Whether hex output will be written at all. The hex command always writes it; convert does so
  // with --hex or --out-dir. For convert with --bmp alone this is false, so the format is not
  // looked at and numbered BMPs can be written while the format is still the default hex.
  const bool hexOutput = inv.command == Command::Hex || inv.hexOutput || inv.outDir;
  if (hexOutput && inv.hexFormat != HexFormat::C && inv.hexFormat != HexFormat::Bin)
    throw UsageError("--frames all writes every frame to --format c or --format bin; a hex data file or an LVGL "
                     "image holds one picture");
  // The numbering goes into the file name, anim.bmp giving anim_000.bmp, anim_001.bmp and so on,
  // which standard output does not have.
  if (inv.bmpOutput && *inv.bmpOutput == kStandardOutput)
    throw UsageError("--frames all writes a BMP file a frame, not standard output: name the file (e.g. --bmp anim.bmp)");
}

// Checks rules that involve more than one setting, and throws at the first one broken, so the
// order of the tests decides which message a user with several mistakes sees. The rules common to
// all commands come first, the choice of outputs for each command last. It changes nothing in the
// Invocation.
void CheckInvocation(const Invocation& inv) {
  if (inv.inputs.empty()) throw UsageError("no picture file given");
  // The parser deliberately files a lone - under the inputs instead of calling it an unknown
  // option, so that this clearer message can be given.
  if (std::find(inv.inputs.begin(), inv.inputs.end(), kStandardOutput) != inv.inputs.end())
    throw UsageError("pictures are not read from standard input: name the picture file");
  if (inv.outDir && *inv.outDir == kStandardOutput)
    throw UsageError("--out-dir needs a folder; - (standard output) is for -o, --hex and --bmp");
  const bool several = inv.inputs.size() > 1;

  // Both LVGL formats take --lvgl, but only the C file contains a name to choose, which is why the
  // --name test below leaves LvglBin out.
  const bool lvgl = inv.hexFormat == HexFormat::Lvgl || inv.hexFormat == HexFormat::LvglBin;
  if (inv.cName && inv.hexFormat != HexFormat::C && inv.hexFormat != HexFormat::Lvgl)
    throw UsageError("--name applies to --format c and lvgl");
  if (inv.lvgl && !lvgl) throw UsageError("--lvgl applies to --format lvgl and lvgl-bin");
  if (inv.cName && several)
    throw UsageError("--name names the arrays of one picture; without it each picture's file name is used");
  // With convert, the format shapes only the hex output, so beside --bmp alone it would have no
  // effect and is refused. The hex command needs no such test, since it always writes hex output.
  if (inv.hexFormat != HexFormat::Hex && inv.command == Command::Convert && !inv.hexOutput && !inv.outDir)
    throw UsageError("--format applies to the hex output: give --hex OUT or --out-dir DIR");
  // Rows is the default, so an explicit --layout rows looks the same here as no --layout at all
  // and passes.
  const bool otherLayout = inv.layout != exporting::DisplayLayout::Rows;
  if (otherLayout && inv.command == Command::Convert && !inv.hexOutput && !inv.outDir)
    throw UsageError("--layout applies to the hex output: give --hex OUT --format c or bin");
  // Reached by the hex command and by convert with a hex output: the hex data file has no place to
  // record another layout, so any layout but rows needs another format.
  if (otherLayout && inv.hexFormat == HexFormat::Hex)
    throw UsageError("the hex data file holds the rows layout only; --format c or --format bin holds the layout " +
                     std::string(exporting::LayoutName(inv.layout)));
  // Zeros stands for no --padding given, as the parser only ever sets White or Black.
  if (inv.padding != exporting::Padding::Zeros) {
    // The colour of a bit is --one-is's; the hex data file keeps its free bits 0.
    if (inv.oneIs == exporting::OneIs::Stored)
      throw UsageError("--padding needs --one-is white or black: which bit a colour is belongs to --one-is");
    if (inv.hexFormat == HexFormat::Hex)
      throw UsageError("--padding applies to --format c, bin, lvgl or lvgl-bin; the hex data file's free bits are always 0");
    // These three layouts pack eight pixels to a byte, so a picture of 10 pixels a row leaves 6
    // bits over in the second byte of rows. The pixel format itself is not known yet at this
    // point; only the layout is judged.
    if (inv.layout != exporting::DisplayLayout::Rows && inv.layout != exporting::DisplayLayout::RowsLsb &&
        inv.layout != exporting::DisplayLayout::Pages)
      throw UsageError("--padding applies to the 1 bpp layouts rows, rows-lsb and pages; " +
                       std::string(exporting::LayoutName(inv.layout)) + " has no bits outside the picture");
  }
  if (inv.paletteRgb565 && inv.hexFormat != HexFormat::C) throw UsageError("--palette applies to --format c");
  if (inv.progmem && inv.hexFormat != HexFormat::C) throw UsageError("--progmem applies to --format c");
  if (inv.split && inv.hexFormat != HexFormat::C) throw UsageError("--split applies to --format c");
  // Only the explicit output can be standard output here: --out-dir with - was refused above. The
  // second file's name is made from the header's, so the header needs a real one.
  if (inv.split && inv.hexOutput && *inv.hexOutput == kStandardOutput)
    throw UsageError("--split writes two files, not standard output: name the header file (e.g. -o logo.h)");

  // Runs before the tests for missing outputs below, so a wrong format with --frames all is
  // reported ahead of a missing -o.
  CheckFrames(inv);

  switch (inv.command) {
    case Command::Info:
      // An input is all info needs, and that was checked at the top.
      return;
    case Command::Hex:
    case Command::Unhex: {
      // The parser stores -o in bmpOutput for unhex and in hexOutput for hex, so the two commands
      // can share these rules once the right field is picked.
      const std::optional<std::string>& output = inv.command == Command::Hex ? inv.hexOutput : inv.bmpOutput;
      if (output && inv.outDir) throw UsageError("give either -o OUT or --out-dir DIR, not both");
      // Together with the test before it, this leaves exactly one of -o and --out-dir set.
      if (!output && !inv.outDir)
        throw UsageError(std::string(NameOf(inv.command)) + " needs -o OUT or --out-dir DIR");
      if (output && several)
        throw UsageError("-o names the output of one picture; use --out-dir DIR for several pictures");
      return;
    }
    case Command::Convert:
      if (!inv.conversion) throw UsageError("convert needs one of --mono, --16, --copy, --darken, --invert");
      // For convert, --hex and --bmp may stand together, one file each, but neither goes with
      // --out-dir, which already writes both files for each picture.
      if ((inv.hexOutput || inv.bmpOutput) && inv.outDir)
        throw UsageError("give --hex/--bmp or --out-dir DIR, not both");
      if (!inv.hexOutput && !inv.bmpOutput && !inv.outDir)
        throw UsageError("convert needs --hex OUT, --bmp OUT or --out-dir DIR");
      if ((inv.hexOutput || inv.bmpOutput) && several)
        throw UsageError("--hex and --bmp name the outputs of one picture; use --out-dir DIR for several pictures");
      // The two names are compared as text, exactly as typed. Two equal names would make one
      // output overwrite the other; two - would mix both in one stream, which gets its own
      // message.
      if (inv.hexOutput && inv.bmpOutput && *inv.hexOutput == *inv.bmpOutput)
        throw UsageError(*inv.hexOutput == kStandardOutput ? "only one output can go to standard output"
                                                           : "--hex and --bmp name the same file");
      return;
  }
}

}  // namespace

// Expects the arguments without the program's name: args[0] is the command. The result is either
// complete and checked, or, for Help and Version, only its action is meaningful, since parsing
// stops on the spot. Mistakes to the left of --help are still thrown first, because arguments are
// handled strictly from left to right.
ParsedCommandLine ParseCommandLine(std::span<const std::string> args) {
  ParsedCommandLine parsed;
  // --help and --version stand for themselves wherever an option may stand.
  const auto action = [](const std::string& arg) -> std::optional<ParsedCommandLine::Action> {
    if (arg == "--help" || arg == "-h") return ParsedCommandLine::Action::Help;
    if (arg == "--version") return ParsedCommandLine::Action::Version;
    return std::nullopt;
  };
  // Must come before args[0] is read.
  if (args.empty()) throw UsageError("no command given");
  if (const auto a = action(args[0])) {
    parsed.action = *a;
    return parsed;
  }

  // A reference into the result, so filling inv fills what is returned.
  Invocation& inv = parsed.invocation;
  if (args[0] == "info") {
    inv.command = Command::Info;
  } else if (args[0] == "hex") {
    inv.command = Command::Hex;
  } else if (args[0] == "convert") {
    inv.command = Command::Convert;
  } else if (args[0] == "unhex") {
    inv.command = Command::Unhex;
  } else {
    throw UsageError("unknown command " + Quote(args[0]) + " (info, hex, unhex or convert)");
  }
  // Kept as text until the loop is over; an unknown format is therefore reported only after any
  // mistake the loop itself finds.
  std::optional<std::string> format;
  // One flag for each entry of kOptions, at the same index, all false at the start.
  std::array<bool, kOptions.size()> given{};
  FitOptions fitOptions;
  ConversionOptionValues conversionValues;

  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone - begins with a dash but counts as an input, and after -- everything does, so info --
    // -x.bmp names the file -x.bmp.
    if (optionsEnded || arg == kStandardOutput || !arg.starts_with('-')) {
      inv.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Tested only for arguments standing in an option's place: in --source --help the second word
    // has already been consumed as the value and never gets here.
    if (const auto a = action(arg)) {
      parsed.action = *a;
      return parsed;
    }
    // --name=value is accepted for the long options that take a value, -oVALUE for the short ones.
    std::string_view name = arg;
    // Stays empty when nothing is attached to the option, which is different from the empty string
    // that --hex= yields.
    std::optional<std::string> value;
    // Splits at the first =, so --source=a=b gives the value a=b. The test for the two dashes
    // keeps an = in a short option's value out of this branch: -oa=b.h falls to the next one and
    // becomes -o with a=b.h.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = std::string_view(arg).substr(0, eq);
      // The name is a view into arg, which outlives the loop step, while the value is a copy, as
      // it may later be replaced by the next argument.
      value = arg.substr(eq + 1);
    } else if (!arg.starts_with("--") && arg.size() > 2) {
      name = std::string_view(arg).substr(0, 2);
      value = arg.substr(2);
    }
    // Names must match in full; abbreviations such as --out are not accepted.
    const auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionInfo& o) {
      return o.name == name || (!o.alias.empty() && o.alias == name);
    });
    // A long option is quoted without its value, a short one as typed, since for something like
    // -xyz it is unclear where the name would end.
    if (option == kOptions.end()) throw UsageError("unknown option " + Quote(arg.starts_with("--") ? name : arg));
    if (!(option->commands & MaskOf(inv.command)))
      throw UsageError("option " + std::string(name) + " does not apply to " + std::string(NameOf(inv.command)));
    // Every option, flag or value, stands at most once under either spelling: of two values one
    // would be dropped unseen. Refused before the second value is looked at; the message calls the
    // option by the name the other messages use (-o, --jobs), however it was spelled.
    if (given[option - kOptions.begin()])
      throw UsageError("option " + std::string(option->name) + " is given twice");
    given[option - kOptions.begin()] = true;
    if (!option->takesValue) {
      if (value) throw UsageError("option " + std::string(name) + " takes no value");
    } else if (!value) {
      if (i + 1 == args.size()) throw UsageError("option " + std::string(name) + " needs a value");
      // Takes the next argument whatever it looks like, which is what lets -o - reach standard
      // output. Advancing i keeps the loop from reading the value again as an input or option.
      value = args[++i];
    }
    // Catches both ways to an empty value, --hex= and --hex followed by an empty argument, so the
    // cases below need not test for it.
    if (option->takesValue && value->empty()) throw UsageError("option " + std::string(name) + " needs a non-empty value");

    switch (option->id) {
      case OptionId::Output: (inv.command == Command::Unhex ? inv.bmpOutput : inv.hexOutput) = *value; break;
      case OptionId::Hex: inv.hexOutput = *value; break;
      case OptionId::Bmp: inv.bmpOutput = *value; break;
      case OptionId::OutDir: inv.outDir = *value; break;
      case OptionId::Source: inv.source = *value; break;
      case OptionId::Force: inv.force = true; break;
      case OptionId::Format: format = *value; break;
      case OptionId::Name:
        // CNameProblem returns the rest of the sentence when the name cannot be used, and nothing
        // when it can.
        if (const std::optional<std::string> problem = exporting::CNameProblem(*value))
          throw UsageError("--name " + Quote(*value) + " " + *problem);
        inv.cName = *value;
        break;
      case OptionId::Layout: {
        const std::optional<exporting::DisplayLayout> layout = exporting::LayoutNamed(*value);
        if (!layout) throw UsageError("unknown layout " + Quote(*value) + " (" + exporting::LayoutNames() + ")");
        inv.layout = *layout;
        break;
      }
      case OptionId::OneIs:
        if (*value != "white" && *value != "black")
          throw UsageError("--one-is takes white or black, not " + Quote(*value));
        inv.oneIs = *value == "white" ? exporting::OneIs::White : exporting::OneIs::Black;
        break;
      case OptionId::Padding:
        if (*value != "white" && *value != "black")
          throw UsageError("--padding takes white or black, not " + Quote(*value));
        inv.padding = *value == "white" ? exporting::Padding::White : exporting::Padding::Black;
        break;
      case OptionId::Palette:
        if (*value != "rgb565") throw UsageError("--palette takes rgb565, not " + Quote(*value));
        inv.paletteRgb565 = true;
        break;
      case OptionId::Progmem: inv.progmem = true; break;
      case OptionId::Split: inv.split = true; break;
      case OptionId::Lvgl:
        if (*value != "8" && *value != "9") throw UsageError("--lvgl takes 8 or 9, not " + Quote(*value));
        inv.lvgl = *value == "8" ? exporting::LvglVersion::V8 : exporting::LvglVersion::V9;
        break;
      case OptionId::Jobs: {
        const std::optional<int> jobs = WholeNumber(*value);
        // The order matters: the emptiness test guards *jobs, and the test below 1 keeps a
        // negative number from being cast to a huge unsigned one. So 0 and 257 are refused, 1 and
        // 256 accepted.
        if (!jobs || *jobs < 1 || static_cast<unsigned>(*jobs) > kMaxJobs)
          throw UsageError("--jobs takes a number from 1 to " + std::to_string(kMaxJobs) + ", not " + Quote(*value));
        inv.jobs = static_cast<unsigned>(*jobs);
        break;
      }
      case OptionId::Frames:
        if (*value != "all") throw UsageError("--frames takes all, not " + Quote(*value));
        inv.allFrames = true;
        break;
      // Hands over the table's name rather than the typed text, so FitOptions sees one fixed
      // spelling. What the fitting options mean together is settled in Finish, after the loop.
      case OptionId::Fitting: fitOptions.Take(option->name, *value); break;
      case OptionId::Threshold: conversionValues.threshold = *value; break;
      case OptionId::Grey: conversionValues.grey = *value; break;
      case OptionId::Dither: conversionValues.dither = *value; break;
      case OptionId::PaletteMethod: conversionValues.paletteMethod = *value; break;
      // Reached by the five conversion flags. The same flag twice was already refused above, so
      // this catches two different ones, such as --mono --invert.
      default:
        if (inv.conversion) throw UsageError("give exactly one conversion");
        inv.conversion = ConversionOf(option->id);
        break;
    }
  }
  // With no --format, or with --format hex, none of these branches assigns anything and hexFormat
  // keeps the Invocation's default.
  if (format && *format == "c") {
    inv.hexFormat = HexFormat::C;
  } else if (format && *format == "bin") {
    inv.hexFormat = HexFormat::Bin;
  } else if (format && *format == "lvgl") {
    inv.hexFormat = HexFormat::Lvgl;
  } else if (format && *format == "lvgl-bin") {
    inv.hexFormat = HexFormat::LvglBin;
  } else if (format && *format != "hex") {
    throw UsageError("unknown format " + Quote(*format) + " (hex, c, bin, lvgl or lvgl-bin)");
  }
  // These three steps depend on the loop being over. The conversion's options need inv.conversion,
  // which may come from the last argument, and CheckInvocation must follow both steps and the
  // format above, because it reads what they settled and reports the missing conversion that
  // ConversionOptionsOf lets pass.
  fitOptions.Finish(inv);
  inv.conversionOptions = ConversionOptionsOf(conversionValues, inv.conversion);
  CheckInvocation(inv);
  return parsed;
}

// A raw string literal, so line breaks and indentation reach the user exactly as typed, and a
// closing parenthesis directly followed by a double quote would end it early. Nothing ties the
// text to the code: options, accepted words and defaults named here have to be edited by hand when
// kOptions or the checks above change.
std::string HelpText() {
  return R"(Usage:
  tarnwick-cli info FILE...
  tarnwick-cli hex FILE -o OUT [--format FORMAT [--name NAME]] [--layout LAYOUT]
  tarnwick-cli hex FILE... --out-dir DIR [--format FORMAT]
  tarnwick-cli convert CONVERSION FILE [--hex OUT [--format c|bin]] [--bmp OUT]
                       [--crop WxH+X+Y] [--rotate A] [--flip h|v] [--resize WxH]
  tarnwick-cli convert CONVERSION FILE... --out-dir DIR [--format c|bin]
  tarnwick-cli unhex FILE.txt -o OUT.bmp
  tarnwick-cli unhex FILE.txt... --out-dir DIR

Turns pictures (BMP of 1, 4 or 24 bits per pixel, PNG, JPEG and GIF) into hex
data files, C headers and binary files for displays, and into converted
pictures, byte for byte as the Tarnwick window writes them, and hex data files
back into pictures.

Commands:
  info       print each picture's size, pixel format and number of palette
             entries; for 1 bpp the colours of index 0 and index 1
  hex        write the hex data file of each picture as it is
  convert    convert each picture; write the converted picture's hex data file
             and/or BMP file
  unhex      write the BMP picture each hex data file describes: 24 bpp as
             24 bpp, 4 bpp with the file's colour table (the 16 default colours
             when it has none), 1 bpp with black for 0 and white for 1

Conversions (convert takes exactly one):
  --mono     black and white, 1 bit per pixel (from 24 or 4 bits per pixel)
  --16       the 16 most frequent colours, 4 bits per pixel (from 24 bits per pixel)
  --copy     pass-through copy
  --darken   10 % darker (from 24 bits per pixel)
  --invert   colour inversion

Conversion options (convert):
  --threshold N     --mono: the grey level from which a pixel is white, 0 to
                    255 (default 128; 200 for the colours of a 4 bpp picture
                    when not dithering)
  --grey RULE       --mono: the grey level compared, average ((R + G + B)
                    div 3, the default) or luma ((299 R + 587 G + 114 B
                    + 500) div 1000)
  --dither METHOD   --mono, --16: floyd-steinberg, atkinson (error diffusion,
                    row by row from the left) or ordered (an 8x8 Bayer
                    matrix); without it, none
  --palette-method METHOD
                    --16: frequent (the 16 most frequent colours, the
                    default) or median-cut (the means of 16 boxes of colours
                    cut at their median)

Fitting (hex, convert: the picture is fitted after loading, before the
conversion, in this order):
  --crop WxH+X+Y    keep the W x H pixels whose top-left pixel is X, Y (they
                    must lie inside the picture)
  --rotate ANGLE    turn by 90, 180 or 270 degrees clockwise
  --flip h|v        mirror left-right (h) or upside down (v)
  --resize SIZE     WxH, or W or xH keeping the proportions (the other side
                    rounded, at least 1)
  --fit MODE        with --resize WxH: contain (the default: scaled to fit
                    inside, proportions kept, centred on the background; an
                    odd padding leaves its extra column on the right, its
                    extra row at the bottom), cover (fills WxH, the overflow
                    cut off evenly) or stretch
  --filter FILTER   smooth (the default: the exact average of the area each
                    new pixel covers when shrinking, bilinear when growing;
                    the result is 24 bpp) or nearest (hard pixels for pixel
                    art; 1 and 4 bpp pictures keep their format)
  --background COLOUR  #RRGGBB, white (the default) or black: what the
                    transparent pixels of a PNG or GIF are laid over, and the
                    padding of --fit contain
  Crop, rotate, flip and --filter nearest keep a 1 or 4 bpp picture's format
  and colour table, but one padded by contain with a colour its table lacks
  becomes 24 bpp. A crop outside a picture fails that picture with status 2.

Options:
  -o, --output OUT  hex: the hex data file to write; unhex: the BMP file
  --hex OUT         convert: the converted picture's hex data file
  --bmp OUT         convert: the converted picture's BMP file
                    OUT is used exactly as given (no extension is added);
                    - writes to standard output
  --out-dir DIR     for one or several inputs, into the folder DIR (created
                    when missing): hex writes DIR/NAME.txt (DIR/NAME.h with
                    --format c, DIR/NAME.c with lvgl, DIR/NAME.bin with bin
                    and lvgl-bin), convert
                    writes that and DIR/NAME.bmp, unhex
                    writes DIR/NAME.bmp, NAME being the input's file name
                    without its last extension
  --format FORMAT   hex, convert: hex (the hex data file, the default), c (a
                    C header: the same words in static const arrays, with the
                    width, height and colour table), bin (the raw bytes of
                    the layout, 16- and 32-bit values little-endian), lvgl
                    (a C file of an LVGL image: the pixel array and its
                    lv_image_dsc_t, or lv_img_dsc_t with --lvgl 8) or
                    lvgl-bin (LVGL's binary image file: its header, then the
                    data); LVGL takes rows of 1 and 4 bpp pictures (I1, I4
                    with their palettes), rgb565, rgb565-swapped and grey8 (L8)
  --lvgl 8|9        --format lvgl, lvgl-bin: the LVGL version (default 9)
  --layout LAYOUT   hex, convert, with --format c or bin: the byte layout
                    rows          the hex data file's words (the default)
                    rows-lsb      1 bpp, the leftmost pixel in the LSB (XBM)
                    pages         1 bpp, bytes of 8 vertical pixels, the top
                                  one in the LSB, page by page (SSD1306)
                    rgb565        one 16-bit RGB565 value a pixel
                    rgb565-swapped  the same with its two bytes exchanged
                    grey4         4-bit grey levels, 2 pixels a byte
                    grey8         8-bit grey levels (R + G + B) div 3, a byte
                                  a pixel (Adafruit GFX drawGrayscaleBitmap)
  --one-is COLOUR   white or black: what a 1 bit stands for in the outputs of a
                    1 bpp picture (the lighter table entry counts as white);
                    without it the bits are the stored indices
  --padding COLOUR  white or black, with --one-is and --format c, bin, lvgl or
                    lvgl-bin, in the rows, rows-lsb and pages layouts: the
                    colour of the bits
                    outside the picture (the free bits of a row's last byte,
                    the rows below the picture in the last page); without it
                    they are 0
  --palette rgb565  --format c: a 4 bpp colour table as RGB565 values
  --progmem         --format c: the arrays in AVR program memory (PROGMEM,
                    defined empty on other targets)
  --split           --format c: the header holds the constants and extern
                    declarations, and a .c file of the same name beside it
                    (logo.h, logo.c) the one definition of the arrays
  --frames all      hex, convert, with --format c or bin: every frame of an
                    animated GIF or PNG (a still picture is one frame), each
                    composed as a browser shows it, then fitted and
                    converted alike; --format c writes NAME_FRAMES,
                    NAME_delays_ms[] (each frame's delay in ms as the file
                    gives it) and NAME_pixels[NAME_FRAMES][...], --format bin
                    the frames one after another, and convert's BMPs are one
                    a frame (OUT.bmp gives OUT_000.bmp, OUT_001.bmp, ...);
                    --16 takes one colour table for all frames
  --name NAME       --format c: the C identifier the header's names start with
                    (--format lvgl: the descriptor's name; default: the
                    picture's file name made into one); not
                    beginning or ending with _, holding __, nor a name whose
                    NAME_WIDTH <limits.h> or <stdint.h> defines (SIZE, INT, ...)
  --source TEXT     the source the hex data file quotes (default: the picture's
                    path as given on the command line)
  --force           replace output files that exist (never an input file)
  -j, --jobs N      hex, convert, unhex with several inputs: do N pictures side
                    by side (default: one per processor core); messages, exit
                    status and files are those of one picture at a time
  -h, --help        show this help and exit
  --version         show the version and exit

An option's value may also be given as --option=VALUE, and -o's as -oOUT.
Without --force an existing output file is an error and stays untouched.
Exit status: 0 when every input was done, 1 when one or more failed (the
others are still done), 2 on a bad command line or an output or fitting a
picture cannot take.
)";
}

}  // namespace tarnwick::cli
