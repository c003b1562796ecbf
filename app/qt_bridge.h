// Where Qt meets the Qt-free core: file names and pictures for display.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <QImage>
#include <QString>

#include "picture/bitmap.h"

namespace tarnwick {

// A file name as the bytes the file system uses for it (the local 8-bit encoding, UTF-8 on a usual
// Linux desktop).
std::string FileNameBytes(const QString& name);
std::filesystem::path ToPath(const QString& name);

// Rows up to this many pixels are decoded whole for display; wider ones a few pixels at a time, so
// that a hostile picture thousands of megapixels wide cannot make the preview allocate gigabytes.
inline constexpr int kWholeRowDisplayLimit = 1 << 16;

// The picture stretched to width x height (nearest pixel), any pixel format, for drawing. A null
// image when either size is 0 or the picture is empty. Throws what RenderRowRgb32 throws.
QImage RenderStretched(const TBitmap& bitmap, int width, int height, int wholeRowLimit = kWholeRowDisplayLimit);

}  // namespace tarnwick
