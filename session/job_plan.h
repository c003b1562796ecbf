// One picture's job as tarnwick-cli asks for it at once (what to fit, convert and write), planned
// from what the picture's file headers say (its probe) before any pixel is read: every usage error
// the picture can show is found here, once, and whether the job reads the picture's rows from its
// file as it goes is decided here alone. The session's commands then run the plan; the writers
// only assert what it checked. Qt-free.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "codecs/bmp_io.h"
#include "codecs/picture_probe.h"
#include "convert/conversions.h"
#include "convert/fit.h"
#include "export/display_layout.h"
#include "picture/bitmap.h"
#include "session/hex_output.h"

namespace tarnwick {

struct JobRequest {
  FitSteps fit;
  std::optional<Conversion> conversion;  // of the fitted picture; none: the outputs are of the original
  std::optional<HexOutput> hex;          // the hex save, if any
  exporting::OneIs oneIs = exporting::OneIs::Stored;  // what a 1 bit of the written picture means
};

// A job the picture cannot take. what() is the message; a usage error (the command line asks for
// what this picture cannot have: a crop outside it, a layout that does not fit it) is told apart
// from a refusal of the picture itself (its pixel data ends early).
class EJobRefused : public std::runtime_error {
 public:
  EJobRefused(const std::string& text, bool usage) : std::runtime_error(text), usage_(usage) {}
  bool Usage() const { return usage_; }

 private:
  bool usage_;
};

struct JobPlan {
  // The rows are read from the file as the job goes, never held whole (TSession::OpenedRows): an
  // uncompressed 1, 4 or 24 bpp BMP holding every pixel, with nothing to fit, for the hex data file
  // of its rows as stored, or its monochrome or sixteen-colour conversion when it is 24 bpp.
  bool rowsFromFile = false;
  // The format of the picture the outputs are written of (fitted and converted); nullopt when the
  // plan leaves the job to the session's refusal (a picture whose format is not supported, a
  // conversion it does not take).
  std::optional<TPixelFormat> written;
};

// The plan of `request` for the picture `probe` describes. Throws EJobRefused in the order the job
// would meet the problems: a BMP whose pixel data ends early; a fitting step the picture cannot
// take (usage); an output the written picture cannot have (a layout it does not fit, an LVGL image
// its version cannot hold, --one-is of a picture not 1 bpp: usage). Throws EImageError(TooLarge) for a fitted side past int.
JobPlan PlanJob(const PictureProbe& probe, const JobRequest& request);

// The preconditions of a conversion in their order: the text of the first that fails (empty for a
// refusal without a message), or nullopt when the conversion may run.
std::optional<std::string_view> ConversionRefusal(Conversion conversion, bool imported, bool supported,
                                                  TPixelFormat format);

// "the pixel data ends after N of M bytes" for a supported picture whose file ends before its last
// pixel; nullopt otherwise (see TSession::PixelDataShortfall).
std::optional<std::string> PixelDataShortfall(bool supported, const PixelDataExtent& extent);

}  // namespace tarnwick
