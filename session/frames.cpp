/*
 * Takes the frames of a picture through loading, fitting, converting and saving, with each command
 * reporting an Outcome. Load fills original_, Fit replaces it, Convert derives converted_ from it,
 * and the saves read one of the two. Commands build their results in locals and move them into the
 * members last, so a refusal or an exception leaves the earlier frames as they were. Fit and
 * Convert keep the number and order of the frames, which is why delaysMs_ still matches them by
 * index.
 */
#include "session/frames.h"

#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "codecs/pixel_rows.h"
#include "export/binary_file.h"
#include "export/c_header.h"
#include "export/hex_file.h"
#include "codecs/picture_frames.h"
#include "session/job_plan.h"
#include "session/save_choice.h"
#include "session/texts.h"

namespace tarnwick {

namespace {

Outcome Done(std::string text) { return {Outcome::Kind::Done, std::move(text)}; }
Outcome Refused(std::string_view text) { return {Outcome::Kind::Refused, std::string(text)}; }
Outcome Cancelled() { return {Outcome::Kind::Cancelled, {}}; }

template <typename Command>
Outcome Run(Command&& command) {
  // The commands' bodies run in here, so whatever they throw becomes a Failed outcome instead of
  // reaching the caller.
  try {
    return std::forward<Command>(command)();
  } catch (...) {
    return {Outcome::Kind::Failed, CurrentErrorText()};
  }
}

// The frames one above the other, so that a table is chosen over all of them. Throws
// EImageError(TooLarge) past the size limit.
TBitmap Stacked(const std::vector<TBitmap>& frames) {
  const TBitmap& first = frames.front();
  // Multiplied in 64 bits so that the limit is tested before the cast to int: 40000 frames of
  // 60000 rows make 2400000000, more than INT32_MAX.
  const std::uint64_t height = std::uint64_t{static_cast<std::uint32_t>(first.Height())} * frames.size();
  if (height > static_cast<std::uint64_t>(INT32_MAX)) throw EImageError::TooLarge();
  TBitmap stacked;
  stacked.SetPixelFormat(pf24bit);
  stacked.SetSize(first.Width(), static_cast<int>(height));
  int y = 0;
  for (const TBitmap& frame : frames) {
    for (int row = 0; row < frame.Height(); ++row, ++y) {
      // Copies whole rows, so the frames must be 24 bpp and share the first one's size. With
      // frames of 200 rows, row 5 of the third lands at y = 405.
      std::memcpy(stacked.ScanLine(y), frame.ScanLine(row), frame.Stride());
    }
  }
  return stacked;
}


}  // namespace

Outcome TFrames::Load(const std::filesystem::path& path, const PictureReadOptions& options) {
  return Run([&] {
    if (!IsFile(*files_, path)) return Refused(texts::kPictureDoesNotExist);
    const std::shared_ptr<ByteSource> file = files_->OpenInput(path);
    // The name may stop leading to a file after the check above; OpenInput then gives nullptr.
    if (!file) return Refused(texts::kPictureDoesNotExist);
    PixelDataExtent extent;
    PictureFrames frames = DecodePictureFrames(*file, options, &extent);
    // Only the first frame's format is tested here; Convert and SaveHex check every frame.
    if (!IsSupportedFormat(frames.pictures.front().PixelFormat())) return Refused(texts::kImportedNotSupported);
    original_ = std::move(frames.pictures);
    delaysMs_ = std::move(frames.delaysMs);
    // These were made from the picture just replaced.
    converted_.clear();
    extent_ = extent;
    return Done({});
  });
}

std::optional<std::string> TFrames::PixelDataShortfall() const {
  // extent_ is set by Load alone, so after a Fit the answer still describes the file as it was
  // read.
  if (original_.empty() || !extent_.MissesPixels()) return std::nullopt;
  return std::string(texts::kPixelDataEndsAfter) + std::to_string(extent_.present) + " of " +
         std::to_string(extent_.size) + " bytes";
}

Outcome TFrames::Fit(const FitSteps& steps) {
  return Run([&] {
    if (original_.empty()) return Refused(texts::kNoOriginalPicture);
    if (steps.Empty()) return Done({});
    std::vector<TBitmap> fitted;
    try {
      // If the third frame is refused, the two already fitted go with the local vector. The catch
      // below turns that into Refused; left to Run it would be Failed.
      for (const TBitmap& frame : original_) fitted.push_back(FitPicture(frame, steps));
    } catch (const EFitRefused& e) {
      return Refused(e.what());
    }
    original_ = std::move(fitted);
    return Done({});
  });
}

Outcome TFrames::Convert(Conversion conversion, const ConversionOptions& options) {
  return Run([&] {
    if (original_.empty()) return Refused(texts::kNoOriginalPicture);
    // Fitting may leave frames of one size in different formats (a padding colour only some
    // frames' tables lack): each frame is held to the preconditions.
    for (const TBitmap& frame : original_) {
      // The optional is tested, not its text: ConversionRefusal can return an empty text, and that
      // is a refusal too.
      if (const auto refusal = ConversionRefusal(conversion, true, true, frame.PixelFormat())) return Refused(*refusal);
    }
    std::vector<TBitmap> converted;
    if (conversion == Conversion::SixteenColors) {
      // The check above lets only 24 bpp frames through for this conversion, which Stacked relies
      // on.
      const TPaletteEntries table = SixteenColourTable(Stacked(original_), options);
      for (const TBitmap& frame : original_) converted.push_back(ConvertTo16Colors(frame, options, table));
    } else {
      for (const TBitmap& frame : original_) converted.push_back(RunConversion(conversion, frame, options));
    }
    converted_ = std::move(converted);
    return Done({});
  });
}

Outcome TFrames::SaveHex(bool converted, const std::string& source, TSaveChoices& choices, const HexOutput& output) {
  return Run([&] {
    const std::vector<TBitmap>& frames = converted ? converted_ : original_;
    if (frames.empty()) return Refused(converted ? texts::kNoConvertedImage : texts::kNoOriginalImage);
    // Both LVGL formats are turned away here along with the hex data file.
    if (output.format != HexOutput::Format::CHeader && output.format != HexOutput::Format::Binary) {
      return Refused(texts::kHexFileHoldsOnePicture);
    }
    // Every frame is checked before a target is chosen, so a layout that cannot hold one of them
    // is refused before the user is asked or an output opened.
    std::vector<PixelRows> rows;
    for (const TBitmap& frame : frames) {
      const TBitmap held = exporting::WithOneAs(frame, output.oneIs);
      if (!exporting::HasHexLayout(held.PixelFormat())) return Refused(texts::kImportedNotSupported);
      if (const auto problem = exporting::LayoutProblem(output.layout, held.PixelFormat())) return Refused(*problem);
      rows.emplace_back(held);
    }
    const std::optional<SaveTarget> target = ChooseTarget(*files_, choices, false);
    if (!target) return Cancelled();
    const exporting::CHeaderOptions c = CHeaderOptionsOf(output);
    if (output.format == HexOutput::Format::CHeader && output.split) {
      const std::optional<std::filesystem::path> sourceFile = SplitSourcePath(*target);
      if (!sourceFile) return Refused(texts::kSplitNeedsHeaderName);
      // The .c file is a second output with a name of its own, so replacing it needs its own
      // consent. Declining cancels the whole save before the header is written.
      if (IsFile(*files_, *sourceFile) && !choices.MayReplace(*sourceFile)) return Cancelled();
      SaveSplitCHeader(*files_, *target, *sourceFile, c, [&](ByteSink& out, const exporting::CHeaderOptions& part) {
        // Uses the options handed in as `part`, not `c`, since the header and the .c file differ
        // in what they contain.
        exporting::WriteCHeaderFrames(out, rows, delaysMs_, source, output.cName, part);
      });
    } else {
      std::unique_ptr<ByteSink> sink = files_->OpenOutput(*target);
      // Refers to the object `sink` owns, so it must not be used after Commit has taken the sink.
      ByteSink& out = *sink;
      if (output.format == HexOutput::Format::Binary) {
        std::vector<exporting::LaidOutPicture> laid;
        for (const PixelRows& frame : rows) laid.emplace_back(frame, output.layout, c.paddingBit, c.grey);
        // The binary file gets the pixels alone: delays, source and name go only into the C
        // header.
        exporting::WriteBinaryFrames(out, laid);
      } else {
        exporting::WriteCHeaderFrames(out, rows, delaysMs_, source, output.cName, c);
      }
      files_->Commit(*target, std::move(sink));
    }
    return Done(std::string(converted ? texts::kConvertedHexSaved : texts::kOriginalHexSaved) + target->path);
  });
}

Outcome TFrames::SaveConvertedBmp(std::size_t frame, TSaveChoices& choices, exporting::OneIs oneIs) {
  return Run([&] {
    // Also covers an empty converted_, where even frame 0 is out of range.
    if (frame >= converted_.size()) return Refused(texts::kNoConvertedImage);
    const TBitmap MyBitmap = exporting::WithOneAs(converted_[frame], oneIs);
    const std::optional<SaveTarget> target = ChooseTarget(*files_, choices, true);
    if (!target) return Cancelled();
    std::unique_ptr<ByteSink> out = files_->OpenOutput(*target);
    WriteBmp(*out, MyBitmap);
    // Reached only when WriteBmp has returned; if it throws, the sink is destroyed uncommitted and
    // Run reports the failure.
    files_->Commit(*target, std::move(out));
    return Done(std::string(texts::kBmpSaved) + target->path);
  });
}

}  // namespace tarnwick
