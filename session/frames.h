// An animation's frames through the commands of one picture (tarnwick-cli --frames all): loaded,
// fitted, converted and written with the same options, each frame as the one picture would be.
// Qt-free; used from one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "codecs/picture_file.h"
#include "convert/conversions.h"
#include "convert/fit.h"
#include "export/display_layout.h"
#include "picture/bitmap.h"
#include "session/job_files.h"
#include "session/session.h"

namespace tarnwick {

class TFrames {
 public:
  // Frames whose files are on the disk.
  TFrames() : TFrames(DiskFiles()) {}
  // Frames read from, and written to, `files`.
  explicit TFrames(std::shared_ptr<JobFiles> files) : files_(std::move(files)) {}

  // Reads every frame of the picture at `path` from its JobFiles (DecodePictureFrames): a GIF's
  // frames composed as a browser shows them, any other picture as one frame. Refused as
  // TSession::Load is ("The picture does not exist.", and "The format of the imported picture is
  // not supported !" for a picture no command can convert); a file that cannot be read fails and
  // changes nothing.
  Outcome Load(const std::filesystem::path& path, const PictureReadOptions& options = {});

  // As TSession::PixelDataShortfall, for the one frame of a BMP file.
  std::optional<std::string> PixelDataShortfall() const;

  // Every frame fitted with `steps`, as TSession::FitOriginal fits a picture.
  Outcome Fit(const FitSteps& steps);

  // Every frame converted, refused as TSession::Convert refuses the picture. The sixteen colours
  // take one table for all frames: chosen over all of them together (the most frequent colours,
  // or the median cut, of every frame's pixels), then each frame converted with it.
  Outcome Convert(Conversion conversion, const ConversionOptions& options = {});

  // The original (`converted` false) or the converted frames as one C header (WriteCHeaderFrames;
  // with output.split, the header and its .c file) or one binary file (the frames one after
  // another), quoting `source`. Refused for a hex data file, which holds one picture, and as
  // TSession's hex saves refuse a layout that cannot hold the frames.
  Outcome SaveHex(bool converted, const std::string& source, TSaveChoices& choices, const HexOutput& output);

  // Converted frame `frame` as a BMP file, as TSession::SaveConvertedBmp writes a picture.
  Outcome SaveConvertedBmp(std::size_t frame, TSaveChoices& choices, exporting::OneIs oneIs = exporting::OneIs::Stored);

  const std::vector<TBitmap>& Original() const { return original_; }
  const std::vector<TBitmap>& Converted() const { return converted_; }
  const std::vector<std::uint32_t>& DelaysMs() const { return delaysMs_; }

 private:
  std::shared_ptr<JobFiles> files_;
  std::vector<TBitmap> original_;
  std::vector<TBitmap> converted_;
  std::vector<std::uint32_t> delaysMs_;
  PixelDataExtent extent_;
};

}  // namespace tarnwick
