// Every text a session shows the user: status-line messages, refusals, questions and the error-box
// texts of its own. The window and tarnwick-cli both take them from here, word for word.
#pragma once

#include <string_view>

namespace tarnwick::texts {

// Loading.
inline constexpr std::string_view kPictureDoesNotExist = "The picture does not exist.";
inline constexpr std::string_view kImported = "Imported image: ";  // + "WxH px in <format> format."
inline constexpr std::string_view kPictureNotSupported = "The format of the picture is not supported.";
// The original picture fitted to a display (tarnwick-cli --crop, --rotate, --flip, --resize).
inline constexpr std::string_view kFitted = "Fitted image: ";  // + "WxH px in <format> format."
// tarnwick-cli's refusal of a picture whose pixel data ends before its last pixel.
inline constexpr std::string_view kPixelDataEndsAfter = "the pixel data ends after ";  // + "N of M bytes"

// Preconditions of the conversions and of the saves.
inline constexpr std::string_view kNoOriginalPicture = "No original picture imported !";
inline constexpr std::string_view kImportedNotSupported = "The format of the imported picture is not supported !";
inline constexpr std::string_view kAlready1bpp = "The original picture is already in 1 bpp format !";
inline constexpr std::string_view kAlready4bpp = "The original picture is already in 4 bpp format !";
inline constexpr std::string_view kIn1bpp = "The original picture is in 1 bpp format!";
inline constexpr std::string_view kNotIn24bpp = "The original picture is not in 24 bpp format !";
inline constexpr std::string_view kNoOriginalImage = "No original image has been imported.";
inline constexpr std::string_view kNoConvertedImage = "The converted image has not been produced.";

// What the conversions did.
inline constexpr std::string_view kMonochromeFrom24 =
    "The original picture in 24 bpp format has been converted in 1 bpp format.";
inline constexpr std::string_view kMonochromeFrom4 =
    "The original picture in 4 bpp format has been converted in 1 bpp format.";
inline constexpr std::string_view kSixteenColours =
    "The original picture in 24 bpp format has been converted in 4 bpp format.";
inline constexpr std::string_view kCopied = "Original image transfered.";
inline constexpr std::string_view kDarkened = "The color of the converted image are 10% darker than the orginal image.";
inline constexpr std::string_view kInverted = "The color of the original picture have been inverted.";

// What the saves did; each is followed by the file's path.
inline constexpr std::string_view kOriginalHexSaved = "The original image has been saved in HEX file: ";
inline constexpr std::string_view kConvertedHexSaved = "The converted image has been saved in HEX file: ";
inline constexpr std::string_view kBmpSaved = "The image has been saved in ";

// A display layout other than the hex data file's own asked of a hex data file.
inline constexpr std::string_view kHexFileHoldsRowsOnly = "the hex data file holds the rows layout only";
// An animation's frames asked of a hex data file.
inline constexpr std::string_view kHexFileHoldsOnePicture =
    "a hex data file or an LVGL image holds one picture; --format c or --format bin holds every frame";

// tarnwick-cli --split for a header name without a source file of its own beside it.
inline constexpr std::string_view kSplitNeedsHeaderName =
    "--split writes the header and a .c file beside it: name the header file (e.g. -o logo.h)";

// The overwrite question and its caption.
inline constexpr std::string_view kOverwriteQuestion = "This file already exist. Will you overwrite it?";
inline constexpr std::string_view kOverwriteCaption = "Warning";

// The error box: its caption, and the texts of errors that carry none of their own.
inline constexpr std::string_view kErrorCaption = "Tarnwick";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kUnknownError = "Unknown error";

}  // namespace tarnwick::texts
