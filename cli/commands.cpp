#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "cli/output_guard.h"
#include "session/session.h"

namespace tarnwick::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStandardOutputName = "standard output";

// One picture or output that failed: reported with the file it concerns.
struct Failure {
  std::string file;
  std::string message;
};

std::string PaletteWords(const TBitmap& picture) {
  const std::size_t n = picture.Palette() ? picture.Palette()->size() : 0;
  if (n == 0) return "no palette";
  return std::to_string(n) + (n == 1 ? " palette entry" : " palette entries");
}

class Runner;

// A save command's questions, answered from the command line: the output it names, checked by the
// guard right before it is written; standard output for "-". Nothing is asked: an existing file is
// refused or replaced by the guard's rules before the session could ask.
class ArgumentChoices final : public TSaveChoices {
 public:
  ArgumentChoices(Runner& runner, std::string target) : runner_(runner), target_(std::move(target)) {}
  std::optional<SaveTarget> ChooseTarget() override;
  bool MayReplace(const std::filesystem::path&) override { return true; }

 private:
  Runner& runner_;
  std::string target_;
};

class Runner {
 public:
  Runner(const Invocation& inv, std::FILE* out, std::FILE* err)
      : inv_(inv), out_(out), err_(err), guard_(inv.inputs, inv.force) {}

  int Run() {
    if (inv_.outDir && !fs::is_directory(*inv_.outDir)) {
      Report({*inv_.outDir, "The output folder does not exist."});
      return 1;
    }
    bool failed = false;
    for (const std::string& input : inv_.inputs) {
      try {
        switch (inv_.command) {
          case Command::Info: Info(input); break;
          case Command::Hex: Hex(input); break;
          case Command::Convert: Convert(input); break;
        }
      } catch (const Failure& f) {
        Report(f);
        failed = true;
      }
    }
    if ((std::fflush(out_) != 0 || std::ferror(out_)) && !standardOutputFailed_) {
      Report({kStandardOutputName, std::strerror(errno)});
      failed = true;
    }
    return failed ? 1 : 0;
  }

  // Checks an output right before it is written and records it; the target the session writes.
  SaveTarget Target(const std::string& target) {
    if (target == kStandardOutput) {
      // What was printed before goes out first.
      if (std::fflush(out_) != 0) throw std::runtime_error(std::strerror(errno));
      return SaveTarget::Descriptor(::fileno(out_), kStandardOutputName);
    }
    guard_.Check(target);  // OutputRefused ends the command with its reason
    SaveTarget chosen = SaveTarget::Path(target);
    chosen.bmpNameRule = false;  // names are used as given
    return chosen;
  }

 private:
  // A fresh session for each picture: nothing carries over from one picture to the next.
  TSession LoadPicture(const std::string& input) {
    TSession session;
    Expect(session.Load(input), input);
    return session;
  }

  // Throws a Failure naming `file` unless the outcome is a success.
  static void Expect(const Outcome& outcome, const std::string& file) {
    if (!outcome.ok()) throw Failure{file, outcome.text};
  }

  void Info(const std::string& input) {
    const TSession session = LoadPicture(input);
    const TBitmap& picture = session.Original();
    const std::string line = input + ": " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) +
                             ", " + PixelFormatWords(picture.PixelFormat()) + ", " + PaletteWords(picture) + "\n";
    WriteStandardOutput(line.data(), line.size());
  }

  void Hex(const std::string& input) {
    TSession session = LoadPicture(input);
    const std::string target = inv_.outDir ? DerivedName(input, ".txt") : *inv_.hexOutput;
    ArgumentChoices choices(*this, target);
    Save(session.SaveOriginalHex(Source(input), choices), input, target);
  }

  void Convert(const std::string& input) {
    TSession session = LoadPicture(input);
    Expect(session.Convert(*inv_.conversion), input);

    std::optional<std::string> hexTarget = inv_.hexOutput;
    std::optional<std::string> bmpTarget = inv_.bmpOutput;
    if (inv_.outDir) {
      hexTarget = DerivedName(input, ".txt");
      bmpTarget = DerivedName(input, ".bmp");
    }
    // Both outputs are checked before either is written: a refused one leaves the other unwritten.
    if (hexTarget) Check(*hexTarget);
    if (bmpTarget) Check(*bmpTarget);
    if (hexTarget) {
      ArgumentChoices choices(*this, *hexTarget);
      Save(session.SaveConvertedHex(Source(input), choices), input, *hexTarget);
    }
    if (bmpTarget) {
      ArgumentChoices choices(*this, *bmpTarget);
      Save(session.SaveConvertedBmp(choices), input, *bmpTarget);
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

  std::string Source(const std::string& input) const { return inv_.source.value_or(input); }

  // DIR/NAME.ext, NAME the input's file name without its last extension.
  std::string DerivedName(const std::string& input, const char* extension) const {
    fs::path name = fs::path(input).filename().stem();
    name += extension;
    return (fs::path(*inv_.outDir) / name).string();
  }

  // Throws a Failure naming the output when it may not be written.
  void Check(const std::string& target) const {
    if (target == kStandardOutput) return;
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

  void Report(const Failure& f) { std::fprintf(err_, "tarnwick-cli: %s: %s\n", f.file.c_str(), f.message.c_str()); }

  const Invocation& inv_;
  std::FILE* out_;
  std::FILE* err_;
  OutputGuard guard_;
  bool standardOutputFailed_ = false;  // reported once
};

std::optional<SaveTarget> ArgumentChoices::ChooseTarget() { return runner_.Target(target_); }

}  // namespace

int RunInvocation(const Invocation& invocation, std::FILE* out, std::FILE* err) {
  return Runner(invocation, out, err).Run();
}

}  // namespace tarnwick::cli
