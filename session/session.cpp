/*
 * Runs the session's commands on two pictures, the original and the converted, and reports each as
 * an Outcome; the command bodies go through Run, which turns an exception into a failed one. Open
 * probes a file and keeps it, LoadOpened decodes it into the original, FitOriginal replaces that
 * by its fitted form, Convert fills the converted picture from it, and the saves write either one.
 * ConvertOpenedRows and SaveRowsHex work on rows instead, with no original loaded. Both hex paths
 * end in SaveHexOf, which asks for a target, writes and commits.
 */
#include "session/session.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "codecs/bmp_io.h"
#include "codecs/picture_file.h"
#include "codecs/pixel_rows.h"
#include "export/binary_file.h"
#include "export/c_header.h"
#include "export/hex_file.h"
#include "export/lvgl_image.h"
#include "session/job_plan.h"
#include "session/save_choice.h"
#include "session/texts.h"

namespace tarnwick {

namespace {

Outcome Done(std::string text) { return {Outcome::Kind::Done, std::move(text)}; }
// Copies the text, so a refusal may quote a message that is about to go, such as a caught
// exception's.
Outcome Refused(std::string_view text) { return {Outcome::Kind::Refused, std::string(text)}; }
Outcome Cancelled() { return {Outcome::Kind::Cancelled, {}}; }

// `from` matters to the monochrome text alone: pf4bit has its own words, and any other format gets
// the 24 bpp ones.
std::string_view ConversionDone(Conversion conversion, TPixelFormat from) {
  switch (conversion) {
    case Conversion::Monochrome: return from == pf4bit ? texts::kMonochromeFrom4 : texts::kMonochromeFrom24;
    case Conversion::SixteenColors: return texts::kSixteenColours;
    case Conversion::Copy: return texts::kCopied;
    case Conversion::Darken: return texts::kDarkened;
    case Conversion::Invert: return texts::kInverted;
  }
  return {};
}

// "WxH px in <format> format.", the status line's words for a picture after it is loaded or fitted.
std::string SizeAndFormatWords(const TBitmap& picture) {
  return std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " px in " +
         PixelFormatWords(picture.PixelFormat()) + " format.";
}


// The one write of every hex save, once its preconditions hold: asks for the target (and a split
// header's source file), writes `output` of `picture` quoting `source`, commits, and says `saved`
// and the path. The rows are read as they are written, so a file's are never held whole.
Outcome SaveHexOf(JobFiles& files, const PixelRows& picture, const std::string& source, TSaveChoices& choices,
                  const HexOutput& output, std::string_view saved) {
  const std::optional<SaveTarget> target = ChooseTarget(files, choices, false);
  if (!target) return Cancelled();
  const exporting::CHeaderOptions c = CHeaderOptionsOf(output);
  if (output.format == HexOutput::Format::CHeader && output.split) {
    // The second name can be derived only once the header's is chosen; a target that gives none is
    // refused before anything is opened.
    const std::optional<std::filesystem::path> sourceFile = SplitSourcePath(*target);
    if (!sourceFile) return Refused(texts::kSplitNeedsHeaderName);
    // ChooseTarget has asked about the header only, so the source file needs its own question;
    // declining it cancels both files.
    if (IsFile(files, *sourceFile) && !choices.MayReplace(*sourceFile)) return Cancelled();
    // Called once for each of the two files, with `part` telling which half to write.
    SaveSplitCHeader(files, *target, *sourceFile, c, [&](ByteSink& out, const exporting::CHeaderOptions& part) {
      exporting::WriteCHeader(out, picture, source, output.cName, part);
    });
  } else {
    std::unique_ptr<ByteSink> sink = files.OpenOutput(*target);
    ByteSink& out = *sink;
    if (output.format == HexOutput::Format::Binary) {
      exporting::WriteBinary(out, exporting::LaidOutPicture(picture, output.layout, c.paddingBit, c.grey));
    } else if (output.format == HexOutput::Format::LvglC) {
      exporting::WriteLvglC(out, exporting::LaidOutPicture(picture, output.layout, c.paddingBit, c.grey), source,
                            output.cName, output.lvgl);
    } else if (output.format == HexOutput::Format::LvglBinary) {
      exporting::WriteLvglBinary(out, exporting::LaidOutPicture(picture, output.layout, c.paddingBit, c.grey), output.lvgl);
    } else if (output.format == HexOutput::Format::CHeader) {
      exporting::WriteCHeader(out, picture, source, output.cName, c);
    } else {
      exporting::WriteHexFile(out, picture, source);
    }
    // An exception from a writer skips this commit and reaches Run.
    files.Commit(*target, std::move(sink));
  }
  return Done(std::string(saved) + target->path);
}

}  // namespace

// Whether a file (not a folder) is at `name`, links followed.
bool IsFile(JobFiles& files, const std::filesystem::path& name) {
  // A stream counts too, so the user is asked before either is written over.
  const JobFiles::Kind kind = files.KindOf(name);
  return kind == JobFiles::Kind::File || kind == JobFiles::Kind::Stream;
}

// Asks for the target and, when it names an existing file, whether to replace it. nullopt: the
// user cancelled one or the other.
std::optional<SaveTarget> ChooseTarget(JobFiles& files, TSaveChoices& choices, bool bmp) {
  std::optional<SaveTarget> target = choices.ChooseTarget();
  if (!target) return std::nullopt;
  // A descriptor has no name to adjust and no file to replace, so both steps are skipped.
  if (target->descriptor >= 0) return target;
  // The name rule comes before the existence check, so the question is about the path that will be
  // written.
  if (bmp && target->bmpNameRule) target->path = exporting::BmpExportName(target->path);
  if (IsFile(files, target->path) && !choices.MayReplace(target->path)) return std::nullopt;
  return target;
}

exporting::CHeaderOptions CHeaderOptionsOf(const HexOutput& output) {
  exporting::CHeaderOptions c;
  c.layout = output.layout;
  c.paletteRgb565 = output.paletteRgb565;
  c.progmem = output.progmem;
  // Depends on the meaning of a 1 bit as well as on the padding choice. SaveHexOf takes this bit
  // and the grey setting from here for the binary and LVGL outputs too.
  c.paddingBit = exporting::PaddingBit(output.padding, output.oneIs);
  c.grey = output.grey;
  return c;
}

void SaveSplitCHeader(JobFiles& files, const SaveTarget& header, const std::filesystem::path& sourceFile,
                      exporting::CHeaderOptions options,
                      const std::function<void(ByteSink&, const exporting::CHeaderOptions&)>& write) {
  std::vector<std::unique_ptr<ByteSink>> outputs;
  // Both sinks are opened before either is written, so a target that cannot be opened ends the
  // save before any content is produced.
  outputs.push_back(files.OpenOutput(header, true));
  outputs.push_back(files.OpenOutput(SaveTarget::Path(sourceFile.string()), true));
  options.part = exporting::CHeaderOptions::Part::Declarations;
  write(*outputs[0], options);
  options.part = exporting::CHeaderOptions::Part::Definitions;
  // The file name alone, without its folder: "out/logo.h" gives "logo.h".
  options.headerName = std::filesystem::path(header.path).filename().string();
  write(*outputs[1], options);
  // One commit takes both sinks, the header first; if either write throws, neither is committed.
  files.Commit(header, std::move(outputs));
}

std::optional<std::filesystem::path> SplitSourcePath(const SaveTarget& header) {
  if (header.descriptor >= 0) return std::nullopt;
  std::filesystem::path source(header.path);
  if (source.filename().empty() || source.extension() == ".c") return std::nullopt;
  // Only the last extension changes: "logo.min.h" gives "logo.min.c", and a bare "logo" gives
  // "logo.c".
  source.replace_extension(".c");
  return source;
}

std::string ErrorBoxText(std::string message) {
  // Compared as unsigned, so a byte of a UTF-8 letter, negative in a signed char, still counts as
  // past ".". "Disk full" gains a full stop; "Stop!" does not, since "!" (0x21) comes before "."
  // (0x2E).
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
    message += '.';
  }
  return message;
}

// Rethrows the exception in hand to sort it by type; with none being handled, the bare throw would
// end the program. std::bad_alloc is caught first because it derives from std::exception, whose
// branch would show the library's own text.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ErrorBoxText(std::string(texts::kOutOfMemory));
  } catch (const std::exception& e) {
    return ErrorBoxText(e.what());
  } catch (...) {
    return ErrorBoxText(std::string(texts::kUnknownError));
  }
}

// Nothing is rolled back here, so a command must finish the work that can throw before it changes
// the session.
template <typename Command>
Outcome TSession::Run(Command&& command) {
  try {
    return std::forward<Command>(command)();
  } catch (...) {
    return {Outcome::Kind::Failed, CurrentErrorText()};
  }
}

Outcome TSession::Load(const std::filesystem::path& path, const PictureReadOptions& options) {
  const Outcome opened = Open(path, options);
  if (!opened.ok()) return opened;
  // If decoding fails now, the pictures stay as they were, but the opened file and its probe are
  // already the new ones.
  return LoadOpened();
}

Outcome TSession::Open(const std::filesystem::path& path, const PictureReadOptions& options) {
  return Run([&] {
    std::shared_ptr<ByteSource> file = files_->OpenInput(path);
    // A name that leads to no file, or to a folder, names no picture.
    if (!file) return Refused(texts::kPictureDoesNotExist);
    // Probed into a local first: if this throws, the file opened before, its probe and its options
    // remain a matching set.
    PictureProbe probe = ProbePicture(*file, options);
    probed_ = std::move(probe);
    input_ = std::move(file);
    inputOptions_ = options;
    return Done({});
  });
}

Outcome TSession::LoadOpened() {
  return Run([&] {
    if (!input_) throw std::logic_error("no picture file is open");
    PixelDataExtent extent;
    PictureFileFormat format = PictureFileFormat::Bmp;
    // A failure ends the command here, with nothing changed.
    TBitmap loaded = DecodePicture(*input_, inputOptions_, &extent, &format);
    original_ = std::move(loaded);
    originalPixelData_ = extent;
    originalFormat_ = format;
    image1Imported_ = true;
    const TPixelFormat pixels = original_.PixelFormat();
    // An unsupported picture is still kept and the command ends as Done; FitOriginal and Convert
    // look at this flag later. The converted picture of an earlier load is not touched.
    image1Supported_ = IsSupportedFormat(pixels);
    if (!image1Supported_) return Done(std::string(texts::kPictureNotSupported));
    return Done(std::string(texts::kImported) + SizeAndFormatWords(original_));
  });
}

std::optional<std::string> TSession::PixelDataShortfall() const {
  // The namespace is spelled out because this member hides the free function of the same name.
  return tarnwick::PixelDataShortfall(image1Supported_, originalPixelData_);
}

std::optional<std::string> TSession::ProbedPixelDataShortfall() const {
  // Support is worked out from the probe, since image1Supported_ speaks of the picture loaded
  // last, not the one just opened.
  return tarnwick::PixelDataShortfall(IsSupportedFormat(probed_.pixelFormat), probed_.extent);
}

Outcome TSession::FitOriginal(const FitSteps& steps) {
  return Run([&] {
    if (!image1Imported_) return Refused(texts::kNoOriginalPicture);
    if (!image1Supported_ || steps.Empty()) return Done({});
    try {
      // The result is complete before it is assigned, so a refusal leaves the original whole. The
      // extent and the file format go on describing the file it came from.
      original_ = FitPicture(original_, steps);
    } catch (const EFitRefused& e) {
      return Refused(e.what());
    }
    return Done(std::string(texts::kFitted) + SizeAndFormatWords(original_));
  });
}

Outcome TSession::Convert(Conversion conversion, const ConversionOptions& options) {
  return Run([&] {
    const TPixelFormat format = original_.PixelFormat();
    if (const auto refusal = ConversionRefusal(conversion, image1Imported_, image1Supported_, format)) {
      return Refused(*refusal);
    }
    // Reads the original and replaces only the converted picture, so a second conversion starts
    // from the original again, not from the last result.
    converted_ = RunConversion(conversion, original_, options);
    image2Imported_ = true;
    return Done(std::string(ConversionDone(conversion, format)));
  });
}

std::optional<PixelRows> TSession::OpenedRows() const {
  if (!input_) return std::nullopt;
  return OpenBmpPixelRows(input_);
}

Outcome TSession::ConvertOpenedRows(Conversion conversion, const ConversionOptions& options) {
  return Run([&] {
    const std::optional<PixelRows> rows = OpenedRows();
    // `rows` must be tested first, as the format is read through it.
    if (!rows || rows->PixelFormat() != pf24bit ||
        (conversion != Conversion::Monochrome && conversion != Conversion::SixteenColors)) {
      throw std::invalid_argument("only the monochrome and the sixteen-colour conversion of a 24 bpp file's rows are "
                                  "read as they go");
    }
    // Built in a local because reading the file can fail midway, and the session must then be as
    // it was.
    TBitmap converted = RunConversion(conversion, *rows, options);
    // Everything about the original goes back to its state before any load, so an older picture
    // cannot pass for the source of the new converted one.
    original_ = TBitmap();
    originalPixelData_ = {};
    originalFormat_ = PictureFileFormat::Bmp;
    image1Imported_ = image1Supported_ = false;
    converted_ = std::move(converted);
    image2Imported_ = true;
    return Done(std::string(ConversionDone(conversion, pf24bit)));
  });
}

Outcome TSession::SaveHex(bool original, const std::string& source, TSaveChoices& choices,
                          const HexOutput& output) {
  return Run([&] {
    if (original ? !image1Imported_ : !image2Imported_) {
      return Refused(original ? texts::kNoOriginalImage : texts::kNoConvertedImage);
    }
    // The checks and the write below all use this picture, so they agree on what is written.
    const TBitmap written = exporting::WithOneAs(original ? original_ : converted_, output.oneIs);
    // Refused before the dialog: asking for a file name and then writing nothing would look like
    // success.
    if (!exporting::HasHexLayout(written.PixelFormat())) {
      // A converted picture without a hex layout is refused silently: the empty text means no
      // message.
      return original ? Refused(texts::kImportedNotSupported) : Refused("");
    }
    if (const auto problem = exporting::LayoutProblem(output.layout, written.PixelFormat())) return Refused(*problem);
    // Comes after the general layout check, so that check's message wins where both would refuse.
    if (output.format == HexOutput::Format::LvglC || output.format == HexOutput::Format::LvglBinary) {
      if (const auto problem = exporting::LvglProblem(output.layout, written.PixelFormat(), written.Width(),
                                                      written.Height(), output.lvgl))
        return Refused(*problem);
    }
    // The hex data file's writer is given no layout, so another one has to be turned away here or
    // it would be dropped unnoticed.
    if (output.format == HexOutput::Format::HexFile && output.layout != exporting::DisplayLayout::Rows) {
      return Refused(texts::kHexFileHoldsRowsOnly);
    }
    return SaveHexOf(*files_, written, source, choices, output,
                     original ? texts::kOriginalHexSaved : texts::kConvertedHexSaved);
  });
}

Outcome TSession::SaveOriginalHex(const std::string& source, TSaveChoices& choices, const HexOutput& output) {
  return SaveHex(true, source, choices, output);
}

Outcome TSession::SaveConvertedHex(const std::string& source, TSaveChoices& choices, const HexOutput& output) {
  return SaveHex(false, source, choices, output);
}

Outcome TSession::SaveRowsHex(const PixelRows& picture, const std::string& source, TSaveChoices& choices,
                              const HexOutput& output) {
  return Run([&] {
    // A wrong output is the caller's error, so it is thrown and comes back as Failed, not Refused.
    // This path skips the bit change and the layout checks of SaveHex, hence the narrow condition.
    if (!output.IsStoredRowsHexFile() || !exporting::HasHexLayout(picture.PixelFormat())) {
      throw std::invalid_argument("only the hex data file of a picture's rows as stored is written as they are read");
    }
    return SaveHexOf(*files_, picture, source, choices, output, texts::kOriginalHexSaved);
  });
}

Outcome TSession::SaveConvertedBmp(TSaveChoices& choices, exporting::OneIs oneIs) {
  return Run([&] {
    if (!image2Imported_) return Refused(texts::kNoConvertedImage);
    const TBitmap written = exporting::WithOneAs(converted_, oneIs);
    // `true` lets the target's BMP name rule apply, so the path in the final message may differ
    // from the one the user chose.
    const std::optional<SaveTarget> target = ChooseTarget(*files_, choices, true);
    if (!target) return Cancelled();
    std::unique_ptr<ByteSink> out = files_->OpenOutput(*target);
    WriteBmp(*out, written);
    files_->Commit(*target, std::move(out));
    return Done(std::string(texts::kBmpSaved) + target->path);
  });
}

}  // namespace tarnwick
