#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "cli/output_guard.h"
#include "convert/conversions.h"
#include "export/hex_file.h"
#include "image/bitmap.h"
#include "image/bmp_io.h"

namespace tarnwick::cli {

namespace fs = std::filesystem;

namespace {

// The window's texts for the cases the CLI meets before any library call.
constexpr const char* kPictureDoesNotExist = "The picture does not exist.";
constexpr const char* kFormatNotSupported = "The format of the imported picture is not supported !";
constexpr const char* kStandardOutputName = "standard output";

// One picture or output that failed: reported with the file it concerns.
struct Failure {
  std::string file;
  std::string message;
};

// What the window's error box says for an error (before its closing full stop).
std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "Out of memory";
  return e.what();
}

// Runs `f`, turning any error of the libraries into a Failure that names `file`.
template <typename F>
decltype(auto) Blaming(const std::string& file, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw Failure{file, ErrorBoxText(MessageOf(e))};
  }
}

TBitmap LoadPicture(const std::string& input) {
  if (!FileExists(input)) throw Failure{input, kPictureDoesNotExist};
  TBitmap picture;
  Blaming(input, [&] { picture.LoadFromFile(input); });
  return picture;
}

std::string PaletteWords(const TBitmap& picture) {
  const std::size_t n = picture.Palette() ? picture.Palette()->size() : 0;
  if (n == 0) return "no palette";
  return std::to_string(n) + (n == 1 ? " palette entry" : " palette entries");
}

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
      } catch (const std::exception& e) {
        Report({input, ErrorBoxText(MessageOf(e))});
        failed = true;
      }
    }
    if ((std::fflush(out_) != 0 || std::ferror(out_)) && !standardOutputFailed_) {
      Report({kStandardOutputName, std::strerror(errno)});
      failed = true;
    }
    return failed ? 1 : 0;
  }

 private:
  void Info(const std::string& input) {
    const TBitmap picture = LoadPicture(input);
    const std::string line = input + ": " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) +
                             ", " + PixelFormatWords(picture.PixelFormat()) + ", " + PaletteWords(picture) + "\n";
    WriteStandardOutput(line.data(), line.size());
  }

  void Hex(const std::string& input) {
    const TBitmap picture = LoadPicture(input);
    if (!IsSupportedFormat(picture.PixelFormat())) throw Failure{input, kFormatNotSupported};
    const exporting::HexData data = Blaming(input, [&] { return exporting::OriginalHexData(picture, Source(input)); });
    WriteHex(inv_.outDir ? DerivedName(input, ".txt") : *inv_.hexOutput, data);
  }

  void Convert(const std::string& input) {
    const TBitmap picture = LoadPicture(input);
    const Conversion conversion = *inv_.conversion;
    const TPixelFormat format = picture.PixelFormat();
    if (const auto refusal = ConversionRefusal(conversion, true, IsSupportedFormat(format), format))
      throw Failure{input, refusal->empty() ? kFormatNotSupported : *refusal};

    SixteenColourResult result;
    const ConversionOutput converted = Blaming(input, [&] { return RunConversion(conversion, picture, result); });

    std::optional<std::string> hexTarget = inv_.hexOutput;
    std::optional<std::string> bmpTarget = inv_.bmpOutput;
    if (inv_.outDir) {
      hexTarget = DerivedName(input, ".txt");
      bmpTarget = DerivedName(input, ".bmp");
    }
    // Both outputs are checked before either is written: a refused one leaves the other unwritten.
    if (hexTarget) CheckOutput(*hexTarget);
    if (bmpTarget) CheckOutput(*bmpTarget);

    if (hexTarget) {
      const exporting::HexData data = Blaming(input, [&] {
        return exporting::ConvertedHexData(converted.picture, conversion == Conversion::SixteenColors, result,
                                           Source(input));
      });
      WriteHex(*hexTarget, data);
    }
    if (bmpTarget) {
      if (*bmpTarget == kStandardOutput) {
        // The rows go out straight from the picture, as SaveToFile writes them.
        Blaming(input, [&] {
          EmitBmp(converted.picture, [this](std::span<iovec> pieces) {
            for (const iovec& piece : pieces) WriteStandardOutput(piece.iov_base, piece.iov_len);
          });
        });
      } else {
        WriteFile(*bmpTarget, [&] { converted.picture.SaveToFile(*bmpTarget); });
      }
    }
  }

  std::string Source(const std::string& input) const { return inv_.source.value_or(input); }

  // DIR/NAME.ext, NAME the input's file name without its last extension.
  std::string DerivedName(const std::string& input, const char* extension) const {
    fs::path name = fs::path(input).filename().stem();
    name += extension;
    return (fs::path(*inv_.outDir) / name).string();
  }

  // Throws a Failure naming the output file when it may not be written.
  void CheckOutput(const std::string& target) const {
    if (target == kStandardOutput) return;
    try {
      guard_.Check(target);
    } catch (const OutputRefused& e) {
      throw Failure{target, e.what()};
    }
  }

  void WriteHex(const std::string& target, const exporting::HexData& data) {
    if (target == kStandardOutput) {
      const std::string text = Blaming(kStandardOutputName, [&] { return exporting::FormatHexFile(data); });
      WriteStandardOutput(text.data(), text.size());
      return;
    }
    WriteFile(target, [&] { exporting::WriteHexFile(target, data); });
  }

  // Checks the output file again right before `write` writes it. The writers put a file in place
  // only once it is complete, so a failed write leaves no partial output and an old file intact.
  template <typename Write>
  void WriteFile(const std::string& target, Write&& write) {
    CheckOutput(target);
    Blaming(target, std::forward<Write>(write));
    guard_.Written(target);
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

}  // namespace

std::string ErrorBoxText(const std::string& what) {
  if (!what.empty() && static_cast<unsigned char>(what.back()) > static_cast<unsigned char>('.')) return what + ".";
  return what;
}

int RunInvocation(const Invocation& invocation, std::FILE* out, std::FILE* err) {
  return Runner(invocation, out, err).Run();
}

}  // namespace tarnwick::cli
