// One session of the program: the pictures and the flags, and every
// command run on them. The window and tarnwick-cli are thin adapters over it: they turn clicks or
// arguments into commands and show the outcomes, so both give the same bytes and the same texts.
// Qt-free; used from one thread.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/bmp_io.h"
#include "codecs/picture_file.h"
#include "codecs/picture_probe.h"
#include "codecs/pixel_rows.h"
#include "convert/conversions.h"
#include "convert/fit.h"
#include "export/display_layout.h"
#include "session/hex_output.h"
#include "session/job_files.h"
#include "picture/bitmap.h"

namespace tarnwick {

// What became of one command.
struct Outcome {
  enum class Kind {
    Done,       // the command ran; `text` is the status line's new text
    Refused,    // a precondition failed; `text` is the status line's new text, or empty: no message
    Cancelled,  // the user cancelled a dialog or declined to overwrite: nothing changed
    Failed,     // an error ended the command: `text` is the error box's text
  };
  Kind kind = Kind::Cancelled;
  std::string text;

  bool ok() const { return kind == Kind::Done; }
};

// The source file of a split C header: the header's path with the extension ".c" (logo.h gives
// logo.c); nullopt for standard output or a name that gives no other file (a ".c" name).
std::optional<std::filesystem::path> SplitSourcePath(const SaveTarget& header);

// How a save command asks the user: for the target (the save dialog, or an argument) and whether an
// existing file may be replaced. Either may throw to end the command with an error.
class TSaveChoices {
 public:
  virtual ~TSaveChoices() = default;
  // The target, or nullopt when the user cancels.
  virtual std::optional<SaveTarget> ChooseTarget() = 0;
  // Asked only when a file of `path` exists; true to replace it.
  virtual bool MayReplace(const std::filesystem::path& path) = 0;
};

// The text the user sees for the exception being handled: its message (paths as the file system
// names them), "Out of memory" or "Unknown error", plus "." when the last character comes after
// "." in character-code order. Call inside a catch block.
std::string CurrentErrorText();

// The error-box rule alone: `message` plus "." when its last character comes after ".".
std::string ErrorBoxText(std::string message);

class TSession {
 public:
  // A session whose files are on the disk (the window's, tarnwick-cli's).
  TSession() : TSession(DiskFiles()) {}
  // A session whose pictures are read from, and outputs written to, `files`.
  explicit TSession(std::shared_ptr<JobFiles> files) : files_(std::move(files)) {}

  // Reads the picture at `path` (BMP, PNG, JPEG or GIF, by its signature) into the original
  // picture. A missing file is refused with "The picture does not exist."; a file that cannot be
  // read fails and changes nothing. A BMP picture whose pixel data ends early loads (the missing
  // pixels are 0), and PixelDataShortfall() says so. `options` say how the other formats are laid
  // over a background.
  Outcome Load(const std::filesystem::path& path, const PictureReadOptions& options = {});

  // The format of the file the original picture came from (BMP before any load).
  PictureFileFormat OriginalFileFormat() const { return originalFormat_; }

  // For an original picture whose file ended before its last pixel: "the pixel data ends after N
  // of M bytes", N the bytes of its uncompressed pixel array the file held, M the stride x height
  // bytes it needs. nullopt when every pixel was there (only padding of the last row may be
  // missing), for run-length data, for a picture whose format is not supported, and before any
  // picture is loaded.
  std::optional<std::string> PixelDataShortfall() const;

  // Opens the picture file at `path` for the commands that follow and reads what Load would load
  // from its headers only (ProbePicture), kept as Probed(); the pictures are left as they are. The
  // file is opened once: LoadOpened, OpenedRows and ConvertOpenedRows read it through the same
  // descriptor, and Load is Open and LoadOpened. Refused "The picture does not exist." for a name
  // that is no file (a folder too); fails with Load's error for a file whose headers Load would
  // refuse. A file whose headers are fine but whose later data is damaged (a PNG, JPEG or GIF)
  // passes here, though its load fails: a BMP's load never fails past its headers.
  Outcome Open(const std::filesystem::path& path, const PictureReadOptions& options = {});
  const PictureProbe& Probed() const { return probed_; }

  // PixelDataShortfall() for the picture Open read the headers of.
  std::optional<std::string> ProbedPixelDataShortfall() const;

  // Load of the file Open opened (with Open's options), read from the same descriptor.
  Outcome LoadOpened();

  // The rows of the file Open opened, read from it as a pass needs them (OpenBmpPixelRows): for a
  // job whose plan reads them from the file (JobPlan::rowsFromFile). nullopt for a file whose rows
  // are not read that way, and before Open.
  std::optional<PixelRows> OpenedRows() const;

  // Replaces the original picture by itself fitted to a display (crop, rotate, flip, resize),
  // before any conversion. A step the picture cannot take (a crop outside it) is refused with its
  // reason and changes nothing; a result past the size limit fails. A picture in a format the
  // program does not support is left as it is, for the commands to refuse as they do.
  Outcome FitOriginal(const FitSteps& steps);

  // Runs a conversion of the original picture into the converted picture, after its preconditions,
  // with the options it takes (tarnwick-cli's; the window gives none).
  Outcome Convert(Conversion conversion, const ConversionOptions& options = {});

  // LoadOpened and Convert in one, for a caller that needs only the converted picture
  // (tarnwick-cli) of a file whose rows the conversion can read as it goes (OpenedRows: an
  // uncompressed 24 bpp BMP holding every pixel, for the monochrome and the sixteen-colour
  // conversion; see PlanJob). The original picture is never held: the same converted picture in
  // less memory and time. Afterwards no original picture is loaded (Image1Imported() is false).
  // Fails for any other file or conversion (std::invalid_argument's text), with nothing changed.
  Outcome ConvertOpenedRows(Conversion conversion, const ConversionOptions& options = {});

  // The hex data file of the original or the converted picture, quoting `source` in its first line.
  Outcome SaveOriginalHex(const std::string& source, TSaveChoices& choices, const HexOutput& output = {});
  Outcome SaveConvertedHex(const std::string& source, TSaveChoices& choices, const HexOutput& output = {});
  // The hex data file of a picture that is never loaded, written as its rows are read (a file's:
  // see OpenBmpPixelRows), quoting `source`: the file SaveOriginalHex writes of the picture once
  // loaded, for tarnwick-cli. Only the hex data file of 1, 4 or 24 bpp rows with their bits as
  // stored: any other output fails (std::invalid_argument). The session's pictures are untouched.
  Outcome SaveRowsHex(const PixelRows& picture, const std::string& source, TSaveChoices& choices,
                      const HexOutput& output = {});
  // The converted picture as a BMP file; a 1 bpp picture with its bits meaning `oneIs`.
  Outcome SaveConvertedBmp(TSaveChoices& choices, exporting::OneIs oneIs = exporting::OneIs::Stored);

  bool Image1Imported() const { return image1Imported_; }
  bool Image1Supported() const { return image1Supported_; }
  bool Image2Imported() const { return image2Imported_; }
  const TBitmap& Original() const { return original_; }
  const TBitmap& Converted() const { return converted_; }

 private:
  template <typename Command>
  Outcome Run(Command&& command);
  Outcome SaveHex(bool original, const std::string& source, TSaveChoices& choices, const HexOutput& output);

  std::shared_ptr<JobFiles> files_;
  bool image1Imported_ = false;
  bool image1Supported_ = false;
  bool image2Imported_ = false;
  TBitmap original_;
  PixelDataExtent originalPixelData_;
  PictureProbe probed_;
  std::shared_ptr<ByteSource> input_;  // the file Open opened
  PictureReadOptions inputOptions_;
  PictureFileFormat originalFormat_ = PictureFileFormat::Bmp;
  TBitmap converted_;
};

}  // namespace tarnwick
