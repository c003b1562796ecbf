// The program icon and the pictures on the speed buttons. packaging/icons/make_icons.py draws them
// (the program icon in the desktop icon's design) into app/resources, built in as Qt resources.
#pragma once

#include <QIcon>
#include <QImage>

namespace tarnwick {

// Glyphs are opaque; as on the original buttons, the colour of the bottom-left pixel is the
// background and turns transparent when a glyph is put on a button.
QImage ProgramIcon();         // 32 x 32, 16 colours: picture pixels above lines of hex data
QImage GlyphHex();            // A, 27 x 25, 24-bit: HEX in black capitals on a white square
QImage GlyphClose();          // B, 20 x 20, 16 colours: a red diagonal cross
QImage GlyphMonochrome();     // C, 27 x 25, 24-bit: black and white stripes in a grey frame
QImage GlyphSixteenColors();  // D, 27 x 25, 24-bit: blue, green, yellow, orange, red, purple, white stripes
QImage GlyphSaveBmp();        // E, 27 x 25, 24-bit: a floppy disk in a small window frame

// The glyph as an icon, its background transparent; a null glyph gives a null icon.
QIcon GlyphIcon(const QImage& glyph);

}  // namespace tarnwick
