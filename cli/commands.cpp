#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/output_guard.h"
#include "export/c_header.h"
#include "export/display_layout.h"
#include "export/hex_parse.h"
#include "image/bmp_io.h"
#include "image/file_output.h"
#include "image/picture_file.h"
#include "image/pixel_rows.h"
#include "session/session.h"

namespace tarnwick::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStandardOutputName = "standard output";
constexpr const char* kHexFileDoesNotExist = "The hex data file does not exist.";
constexpr const char* kIsADirectory = "Is a directory";
constexpr const char* kNotADirectory = "Not a directory";

// One picture or output that failed: reported with the file it concerns. An output the command
// line asks for that the picture cannot have (a layout it does not fit) is a usage error: status 2.
struct Failure {
  std::string file;
  std::string message;
  int status = 1;
};

std::string PaletteWords(const TBitmap& picture) {
  const std::size_t n = picture.Palette() ? picture.Palette()->size() : 0;
  if (n == 0) return "no palette";
  return std::to_string(n) + (n == 1 ? " palette entry" : " palette entries");
}

// A folder given as an input or an output file is refused with that reason, before anything is
// read or written.
void RefuseFolder(const std::string& file) {
  std::error_code ignored;
  if (fs::is_directory(file, ignored)) throw Failure{file, kIsADirectory};
}

// For a 1 bpp picture, the colours of its two indices and which one a 1 bit counts as with
// --one-is: ", index 0 = #000000 (black), index 1 = #FFFFFF (white)". Empty for other pictures.
std::string OneBitWords(const TBitmap& picture) {
  if (picture.PixelFormat() != pf1bit) return {};
  const exporting::OneBitColours colours = exporting::OneBitColoursOf(picture);
  const auto hex = [](const tagPALETTEENTRY& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.peRed, c.peGreen, c.peBlue);
    return std::string(text);
  };
  return ", index 0 = " + hex(colours.zero) + (colours.oneIsWhite ? " (black)" : " (white)") + ", index 1 = " +
         hex(colours.one) + (colours.oneIsWhite ? " (white)" : " (black)");
}

// "24 bits per pixel"; for a picture that cannot be converted, its bits and "(not supported)".
std::string FormatWords(const TBitmap& picture) {
  if (IsSupportedFormat(picture.PixelFormat()) || picture.Width() == 0 || picture.Height() == 0)
    return PixelFormatWords(picture.PixelFormat());
  const int bits = picture.BitsPerPixel();
  return std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " per pixel (not supported)";
}

// --out-dir: a folder that exists, or one created now with its parents. Returns why it cannot be
// used, or nullopt.
std::optional<std::string> PrepareOutDir(const std::string& dir) {
  std::error_code error;
  if (fs::is_directory(dir, error)) return std::nullopt;
  if (fs::exists(dir, error)) return kNotADirectory;
  fs::create_directories(dir, error);
  if (error) return error.message();
  return std::nullopt;
}

class Runner;

// A save command's questions, answered from the command line: the output it names (standard output
// for "-"). Nothing is asked: an existing file is refused or replaced by the guard's rules before
// the session could ask. `check` runs the guard on the output as the session chooses it, right
// before writing; off for outputs checked beforehand.
class ArgumentChoices final : public TSaveChoices {
 public:
  ArgumentChoices(Runner& runner, std::string target, bool check)
      : runner_(runner), target_(std::move(target)), check_(check) {}
  std::optional<SaveTarget> ChooseTarget() override;
  bool MayReplace(const std::filesystem::path&) override { return true; }

 private:
  Runner& runner_;
  std::string target_;
  bool check_;
};

class Runner {
 public:
  Runner(const Invocation& inv, std::FILE* out, std::FILE* err)
      : inv_(inv), out_(out), err_(err), guard_(inv.inputs, inv.force) {}
  // A job's runner: the same command line and guard, its own messages.
  explicit Runner(const Runner& parent) : inv_(parent.inv_), out_(parent.out_), err_(parent.err_), guard_(parent.guard_) {}

  int Run() {
    if (inv_.outDir) {
      if (const std::optional<std::string> problem = PrepareOutDir(*inv_.outDir)) {
        Report({*inv_.outDir, *problem});
        return 1;
      }
    }
    const unsigned jobs = std::min<std::size_t>(JobsAsked(), inv_.inputs.size());
    int status = jobs > 1 && OutputsApart() ? RunJobs(jobs) : RunInOrder();
    if ((std::fflush(out_) != 0 || std::ferror(out_)) && !standardOutputFailed_) {
      Report({kStandardOutputName, std::strerror(errno)});
      status = std::max(status, 1);
    }
    return status;
  }

  // The target the session writes for an output; with `check`, the guard checks it first.
  SaveTarget Target(const std::string& target, bool check) {
    if (target == kStandardOutput) {
      // What was printed before goes out first.
      if (std::fflush(out_) != 0) throw std::runtime_error(std::strerror(errno));
      return SaveTarget::Descriptor(::fileno(out_), kStandardOutputName);
    }
    if (check) guard_.Check(target);  // OutputRefused ends the command with its reason
    SaveTarget chosen = SaveTarget::Path(target);
    chosen.bmpNameRule = false;  // names are used as given
    return chosen;
  }

 private:
  int RunInOrder() {
    int status = 0;
    for (const std::string& input : inv_.inputs) status = std::max(status, RunOne(input));
    return status;
  }

  // One picture: its command, with a failure reported. Returns its exit status.
  int RunOne(const std::string& input) {
    try {
      switch (inv_.command) {
        case Command::Info: Info(input); break;
        case Command::Hex: Hex(input); break;
        case Command::Convert: Convert(input); break;
        case Command::Unhex: Unhex(input); break;
      }
    } catch (const Failure& f) {
      Report(f);
      return f.status;
    }
    return 0;
  }

  unsigned JobsAsked() const {
    if (inv_.jobs) return *inv_.jobs;
    return std::max(1u, std::thread::hardware_concurrency());
  }

  // Pictures may be done side by side only when no picture's outcome can depend on another's: no
  // two of them write the same file (by name, or as names of one existing file), none writes a
  // file another reads, and nothing goes to standard output, whose order is the input order. Then
  // every picture meets the files as it would one at a time. `info` prints on standard output.
  bool OutputsApart() const {
    if (inv_.command == Command::Info || !inv_.outDir) return false;
    std::set<fs::path> names;
    std::set<FileId> files;
    const auto apart = [&](const fs::path& file) {
      std::error_code error;
      const fs::path name = fs::absolute(file, error).lexically_normal();
      if (error || !names.insert(name).second) return false;
      const std::optional<FileId> id = FileIdOf(name);
      return !id || files.insert(*id).second;
    };
    for (const std::string& input : inv_.inputs) {
      if (!apart(input)) return false;
    }
    for (const std::string& input : inv_.inputs) {
      if (inv_.command == Command::Unhex) {
        if (!apart(DerivedName(input, ".bmp"))) return false;
        continue;
      }
      const std::string hex = DerivedName(input, HexExtension());
      if (!apart(hex)) return false;
      if (const std::optional<std::string> definitions = SplitSource(hex); definitions && !apart(*definitions))
        return false;
      if (inv_.command == Command::Convert && !apart(DerivedName(input, ".bmp"))) return false;
    }
    return true;
  }

  // The pictures on `jobs` threads, each with a runner of its own. Every picture's messages are
  // held until those of the pictures before it are out, so that they read as one at a time.
  int RunJobs(unsigned jobs) {
    struct Done {
      std::string messages;
      int status = 0;
      std::exception_ptr error;  // what would have ended a run one picture at a time
      bool ready = false;
    };
    const std::size_t count = inv_.inputs.size();
    std::vector<Done> done(count);
    std::mutex mutex;
    std::condition_variable readyOne;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto work = [&] {
      Runner runner(*this);  // the inputs are known to the guard already
      for (std::size_t i; !stop && (i = next++) < count;) {
        Done result;
        runner.messages_ = &result.messages;
        try {
          result.status = runner.RunOne(inv_.inputs[i]);
        } catch (...) {
          result.error = std::current_exception();
          stop = true;
        }
        const std::lock_guard lock(mutex);
        result.ready = true;
        done[i] = std::move(result);
        readyOne.notify_all();
      }
    };
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(work);

    int status = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::unique_lock lock(mutex);
      // Every picture before one that ended the run was taken before it, so each one waited for comes.
      readyOne.wait(lock, [&] { return done[i].ready; });
      const Done result = std::move(done[i]);
      lock.unlock();
      std::fputs(result.messages.c_str(), err_);
      if (result.error) {
        stop = true;
        threads.clear();  // joins: the pictures already under way finish, no new one starts
        std::rethrow_exception(result.error);
      }
      status = std::max(status, result.status);
    }
    return status;
  }

  // A fresh session for each picture: nothing carries over from one picture to the next. A picture
  // whose pixel data ends before its last pixel is refused: its missing pixels would go out as 0.
  TSession LoadPicture(const std::string& input) const {
    TSession session = LoadAnyPicture(input);
    RefuseShortPixelData(session, input);
    return session;
  }

  // The same, keeping a picture whose pixel data ends early. Transparent pixels are laid over
  // --background.
  TSession LoadAnyPicture(const std::string& input) const {
    RefuseFolder(input);
    PictureReadOptions options;
    const RgbColour& background = inv_.fit.background;
    options.background = {background.red, background.green, background.blue, 0};
    TSession session;
    Expect(session.Load(input, options), input);
    return session;
  }

  static void RefuseShortPixelData(const TSession& session, const std::string& input) {
    if (std::optional<std::string> shortfall = session.PixelDataShortfall()) throw Failure{input, std::move(*shortfall)};
  }

  // The picture loaded (as LoadPicture) and fitted: --crop, --rotate, --flip, --resize. A step this
  // picture cannot take (a crop outside it) is a usage error found once the picture is known:
  // status 2 for it, the batch goes on.
  TSession LoadFittedPicture(const std::string& input) const {
    TSession session = LoadPicture(input);
    if (inv_.fit.Empty()) return session;
    const Outcome outcome = session.FitOriginal(inv_.fit);
    if (outcome.kind == Outcome::Kind::Refused) throw Failure{input, outcome.text, 2};
    Expect(outcome, input);
    return session;
  }

  // Throws a Failure naming `file` unless the outcome is a success.
  static void Expect(const Outcome& outcome, const std::string& file) {
    if (!outcome.ok()) throw Failure{file, outcome.text};
  }

  // The picture's line; a picture whose pixel data ends early gets its line, then the refusal.
  void Info(const std::string& input) {
    const TSession session = LoadAnyPicture(input);
    const TBitmap& picture = session.Original();
    const std::string line = input + ": " + PictureFileFormatName(session.OriginalFileFormat()) + ", " +
                             std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) +
                             ", " + FormatWords(picture) + ", " + PaletteWords(picture) + OneBitWords(picture) + "\n";
    WriteStandardOutput(line.data(), line.size());
    RefuseShortPixelData(session, input);
  }

  void Hex(const std::string& input) {
    // A hex data file of a picture that needs no fitting is written as the rows are read from an
    // uncompressed BMP (1, 4 or 24 bpp), which is never held whole; any other picture is loaded.
    const HexOutput output = HexOutputOf(input);
    std::optional<PixelRows> rows;
    if (inv_.fit.Empty() && output.IsStoredRowsHexFile()) rows = OpenBmpPixelRows(input);
    TSession session;
    if (!rows) {
      session = LoadFittedPicture(input);
      CheckOutputFits(session.Original(), input);
    }
    const std::string target = inv_.outDir ? DerivedName(input, HexExtension()) : *inv_.hexOutput;
    if (target != kStandardOutput) RefuseFolder(target);
    const std::optional<std::string> definitions = SplitSource(target);
    if (definitions) Check(*definitions);
    ArgumentChoices choices(*this, target, true);
    Save(rows ? session.SaveRowsHex(*rows, Source(input), choices, output)
              : session.SaveOriginalHex(Source(input), choices, output),
         input, target);
    if (definitions) guard_.Written(*definitions);
  }

  // A session holding the picture converted. Unless it is to be fitted first, a picture the
  // conversion can read from its file as it goes (a 24 bpp BMP) is never held whole.
  TSession ConvertedPicture(const std::string& input) {
    if (inv_.fit.Empty()) {
      TSession session;
      if (const std::optional<Outcome> outcome = session.ConvertFromFile(input, *inv_.conversion, inv_.conversionOptions)) {
        Expect(*outcome, input);
        return session;
      }
    }
    TSession session = LoadFittedPicture(input);
    Expect(session.Convert(*inv_.conversion, inv_.conversionOptions), input);
    return session;
  }

  void Convert(const std::string& input) {
    TSession session = ConvertedPicture(input);
    CheckOutputFits(session.Converted(), input);

    std::optional<std::string> hexTarget = inv_.hexOutput;
    std::optional<std::string> bmpTarget = inv_.bmpOutput;
    if (inv_.outDir) {
      hexTarget = DerivedName(input, HexExtension());
      bmpTarget = DerivedName(input, ".bmp");
    }
    // Both outputs are checked before either is written: a refused one leaves the other unwritten.
    const std::optional<std::string> definitions = hexTarget ? SplitSource(*hexTarget) : std::nullopt;
    if (hexTarget) Check(*hexTarget);
    if (definitions) Check(*definitions);
    if (bmpTarget) Check(*bmpTarget);
    if (hexTarget) {
      ArgumentChoices choices(*this, *hexTarget, false);
      Save(session.SaveConvertedHex(Source(input), choices, HexOutputOf(input)), input, *hexTarget);
      if (definitions) guard_.Written(*definitions);
    }
    if (bmpTarget) {
      ArgumentChoices choices(*this, *bmpTarget, false);
      Save(session.SaveConvertedBmp(choices, inv_.oneIs), input, *bmpTarget);
    }
  }

  // A refusal concerns the picture; a failed write concerns the output.
  void Save(const Outcome& outcome, const std::string& input, const std::string& target) {
    if (outcome.kind == Outcome::Kind::Refused) throw Failure{input, outcome.text};
    if (outcome.kind == Outcome::Kind::Failed) {
      if (target == kStandardOutput) standardOutputFailed_ = true;
      throw Failure{target == kStandardOutput ? kStandardOutputName : target, outcome.text};
    }
    if (target != kStandardOutput) guard_.Written(target);
  }

  // The picture a hex data file describes, as a BMP file. Nothing is written for a file that
  // cannot be read back; its error names the line.
  void Unhex(const std::string& input) {
    RefuseFolder(input);
    if (!FileExists(input)) throw Failure{input, kHexFileDoesNotExist};
    exporting::HexData data;
    try {
      data = exporting::ReadHexFile(input);
    } catch (const exporting::EHexFileError& e) {
      throw Failure{input, e.what()};
    } catch (...) {
      throw Failure{input, CurrentErrorText()};
    }
    const std::string target = inv_.outDir ? DerivedName(input, ".bmp") : *inv_.bmpOutput;
    Check(target);
    Outcome written{Outcome::Kind::Done, {}};
    try {
      Destination out = OpenDestination(Target(target, false));
      WriteBmp(out, data.picture);
      out.Commit();
    } catch (...) {
      written = {Outcome::Kind::Failed, CurrentErrorText()};
    }
    Save(written, input, target);
  }

  std::string Source(const std::string& input) const { return inv_.source.value_or(input); }

  const char* HexExtension() const {
    switch (inv_.hexFormat) {
      case HexFormat::C: return ".h";
      case HexFormat::Bin: return ".bin";
      case HexFormat::Hex: break;
    }
    return ".txt";
  }

  // --format c: the hex saves write C headers, named by --name or the picture's file name;
  // --format bin: the raw bytes; either in the layout asked for.
  HexOutput HexOutputOf(const std::string& input) const {
    HexOutput output;
    switch (inv_.hexFormat) {
      case HexFormat::Hex: output.format = HexOutput::Format::HexFile; break;
      case HexFormat::C:
        output.format = HexOutput::Format::CHeader;
        output.cName = inv_.cName.value_or(exporting::CIdentifierOf(input));
        break;
      case HexFormat::Bin: output.format = HexOutput::Format::Binary; break;
    }
    output.layout = inv_.layout;
    output.oneIs = inv_.oneIs;
    output.paletteRgb565 = inv_.paletteRgb565;
    output.progmem = inv_.progmem;
    output.split = inv_.split;
    return output;
  }

  // --split: the .c file written beside the header, which the guard checks too.
  std::optional<std::string> SplitSource(const std::string& header) const {
    if (!inv_.split || header == kStandardOutput) return std::nullopt;
    const std::optional<std::filesystem::path> source = SplitSourcePath(SaveTarget::Path(header));
    if (!source) return std::nullopt;  // the session refuses the name
    return source->string();
  }

  // The picture written must be one the layout and --one-is can take; one of another kind is a
  // usage error, found once the picture is known. A picture no command can write is left to the
  // session's refusal.
  void CheckOutputFits(const TBitmap& picture, const std::string& input) const {
    const TPixelFormat format = picture.PixelFormat();
    if (!IsSupportedFormat(format)) return;
    if (const std::optional<std::string> problem = exporting::LayoutProblem(inv_.layout, format))
      throw Failure{input, *problem, 2};
    if (inv_.oneIs != exporting::OneIs::Stored && format != pf1bit)
      throw Failure{input, "--one-is applies to 1 bpp pictures; this one is " + std::to_string(picture.BitsPerPixel()) +
                               " bpp", 2};
  }

  // DIR/NAME.ext, NAME the input's file name without its last extension.
  std::string DerivedName(const std::string& input, const char* extension) const {
    fs::path name = fs::path(input).filename().stem();
    name += extension;
    return (fs::path(*inv_.outDir) / name).string();
  }

  // Throws a Failure naming the output when it may not be written.
  void Check(const std::string& target) const {
    if (target == kStandardOutput) return;
    RefuseFolder(target);
    try {
      guard_.Check(target);
    } catch (const OutputRefused& e) {
      throw Failure{target, e.what()};
    }
  }

  void WriteStandardOutput(const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, out_) != size) {
      standardOutputFailed_ = true;
      throw Failure{kStandardOutputName, std::strerror(errno)};
    }
  }

  void Report(const Failure& f) {
    const std::string line = "tarnwick-cli: " + f.file + ": " + f.message + "\n";
    if (messages_) {
      *messages_ += line;
    } else {
      std::fputs(line.c_str(), err_);
    }
  }

  const Invocation& inv_;
  std::FILE* out_;
  std::FILE* err_;
  OutputGuard guard_;
  bool standardOutputFailed_ = false;  // reported once
  std::string* messages_ = nullptr;    // a job's messages, held for their turn; null: straight to err_
};

std::optional<SaveTarget> ArgumentChoices::ChooseTarget() { return runner_.Target(target_, check_); }

}  // namespace

int RunInvocation(const Invocation& invocation, std::FILE* out, std::FILE* err) {
  return Runner(invocation, out, err).Run();
}

}  // namespace tarnwick::cli
