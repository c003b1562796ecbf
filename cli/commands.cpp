#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "cli/output_guard.h"
#include "convert/conversions.h"
#include "export/c_header.h"
#include "export/hex_file.h"
#include "export/hex_parse.h"
#include "image/bitmap.h"
#include "image/bmp_io.h"

namespace tarnwick::cli {

namespace fs = std::filesystem;

namespace {

// The window's texts for the cases the CLI meets before any library call.
constexpr const char* kPictureDoesNotExist = "The picture does not exist.";
constexpr const char* kFormatNotSupported = "The format of the imported picture is not supported !";
constexpr const char* kStandardOutputName = "standard output";
constexpr const char* kHexFileDoesNotExist = "The hex data file does not exist.";
constexpr const char* kIsADirectory = "Is a directory";
constexpr const char* kNotADirectory = "Not a directory";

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

// An input that is a folder, or names nothing, is refused with a reason of its own.
void CheckInput(const std::string& input, const char* missing) {
  std::error_code ignored;
  if (fs::is_directory(input, ignored)) throw Failure{input, kIsADirectory};
  if (!FileExists(input)) throw Failure{input, missing};
}

TBitmap LoadPicture(const std::string& input) {
  CheckInput(input, kPictureDoesNotExist);
  TBitmap picture;
  Blaming(input, [&] { picture.LoadFromFile(input); });
  return picture;
}

std::string PaletteWords(const TBitmap& picture) {
  const std::size_t n = picture.Palette() ? picture.Palette()->size() : 0;
  if (n == 0) return "no palette";
  return std::to_string(n) + (n == 1 ? " palette entry" : " palette entries");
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

class Runner {
 public:
  Runner(const Invocation& inv, std::FILE* out, std::FILE* err)
      : inv_(inv), out_(out), err_(err), guard_(inv.inputs, inv.force) {}

  int Run() {
    if (inv_.outDir) {
      if (const std::optional<std::string> problem = PrepareOutDir(*inv_.outDir)) {
        Report({*inv_.outDir, *problem});
        return 1;
      }
    }
    bool failed = false;
    for (const std::string& input : inv_.inputs) {
      try {
        switch (inv_.command) {
          case Command::Info: Info(input); break;
          case Command::Hex: Hex(input); break;
          case Command::Convert: Convert(input); break;
          case Command::Unhex: Unhex(input); break;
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
                             ", " + FormatWords(picture) + ", " + PaletteWords(picture) + "\n";
    WriteStandardOutput(line.data(), line.size());
  }

  void Hex(const std::string& input) {
    const TBitmap picture = LoadPicture(input);
    if (!IsSupportedFormat(picture.PixelFormat())) throw Failure{input, kFormatNotSupported};
    const exporting::HexData data = Blaming(input, [&] { return exporting::OriginalHexData(picture, Source(input)); });
    WriteHexOutput(inv_.outDir ? DerivedName(input, HexExtension()) : *inv_.hexOutput, data, input);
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
      hexTarget = DerivedName(input, HexExtension());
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
      WriteHexOutput(*hexTarget, data, input);
    }
    if (bmpTarget) {
      if (*bmpTarget == kStandardOutput) {
        const std::vector<std::uint8_t> bytes = Blaming(input, [&] { return EncodeBmp(converted.picture); });
        WriteStandardOutput(bytes.data(), bytes.size());
      } else {
        WriteFile(*bmpTarget, [&] { converted.picture.SaveToFile(*bmpTarget); });
      }
    }
  }

  // The picture a hex data file describes, as a BMP file. Nothing is written for a file that
  // cannot be read back; its error names the line.
  void Unhex(const std::string& input) {
    CheckInput(input, kHexFileDoesNotExist);
    const exporting::HexData data = Blaming(input, [&] {
      try {
        return exporting::ReadHexFile(input);
      } catch (const exporting::EHexFileError& e) {
        throw Failure{input, e.what()};
      }
    });
    const std::string target = inv_.outDir ? DerivedName(input, ".bmp") : *inv_.bmpOutput;
    if (target == kStandardOutput) {
      const std::vector<std::uint8_t> bytes = Blaming(input, [&] { return EncodeBmp(data.picture); });
      WriteStandardOutput(bytes.data(), bytes.size());
    } else {
      WriteFile(target, [&] { data.picture.SaveToFile(target); });
    }
  }

  std::string Source(const std::string& input) const { return inv_.source.value_or(input); }

  const char* HexExtension() const { return inv_.hexFormat == HexFormat::C ? ".h" : ".txt"; }

  // A picture's hex output: its hex data file, or with --format c the same words as a C header.
  void WriteHexOutput(const std::string& target, const exporting::HexData& data, const std::string& input) {
    if (inv_.hexFormat != HexFormat::C) {
      WriteHex(target, data);
      return;
    }
    const std::string name = inv_.cName.value_or(exporting::CIdentifierOf(input));
    if (target == kStandardOutput) {
      const std::string text = Blaming(input, [&] { return exporting::FormatCHeader(data, name); });
      WriteStandardOutput(text.data(), text.size());
      return;
    }
    WriteFile(target, [&] { exporting::WriteCHeader(target, data, name); });
  }

  // DIR/NAME.ext, NAME the input's file name without its last extension.
  std::string DerivedName(const std::string& input, const char* extension) const {
    fs::path name = fs::path(input).filename().stem();
    name += extension;
    return (fs::path(*inv_.outDir) / name).string();
  }

  // True when the output file names nothing yet. Throws a Failure naming it when it may not be
  // written.
  bool CheckOutput(const std::string& target) const {
    if (target == kStandardOutput) return false;
    std::error_code ignored;
    if (fs::is_directory(target, ignored)) throw Failure{target, kIsADirectory};
    try {
      return guard_.Check(target);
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

  // Checks the output file again right before `write` writes it; a file that did not exist and
  // that a failed write leaves behind is removed, so no partial output remains.
  template <typename Write>
  void WriteFile(const std::string& target, Write&& write) {
    const bool isNew = CheckOutput(target);
    try {
      Blaming(target, std::forward<Write>(write));
    } catch (const Failure&) {
      std::error_code ignored;
      if (isNew) fs::remove(target, ignored);
      throw;
    }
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
