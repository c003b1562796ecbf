#include "app/glyphs.h"

#include <QBitmap>
#include <QPixmap>

namespace tarnwick {

namespace {

// The 16-colour pictures are palette PNGs, which Qt reads as 8-bit indices into their own
// 16-entry table; the 24-bit ones are read as 32-bit pixels and narrowed to what the buttons show.
QImage Glyph(const char* resource, QImage::Format format) {
  return QImage(QString::fromLatin1(resource)).convertToFormat(format);
}

}  // namespace

QImage ProgramIcon() { return Glyph(":/icons/program.png", QImage::Format_Indexed8); }
QImage GlyphHex() { return Glyph(":/glyphs/hex.png", QImage::Format_RGB888); }
QImage GlyphClose() { return Glyph(":/glyphs/close.png", QImage::Format_Indexed8); }
QImage GlyphMonochrome() { return Glyph(":/glyphs/monochrome.png", QImage::Format_RGB888); }
QImage GlyphSixteenColors() { return Glyph(":/glyphs/sixteen_colours.png", QImage::Format_RGB888); }
QImage GlyphSaveBmp() { return Glyph(":/glyphs/save_bmp.png", QImage::Format_RGB888); }

QIcon GlyphIcon(const QImage& glyph) {
  if (glyph.isNull()) return QIcon();
  QPixmap pixmap = QPixmap::fromImage(glyph);
  pixmap.setMask(pixmap.createMaskFromColor(glyph.pixelColor(0, glyph.height() - 1), Qt::MaskInColor));
  return QIcon(pixmap);
}

}  // namespace tarnwick
