/*
 * Sets the button up entirely in its constructor, with the layout chosen by whether a glyph was
 * given.
 */
#include "app/speed_button.h"

#include "app/glyphs.h"

namespace tarnwick {

TSpeedButton::TSpeedButton(const QString& caption, const QImage& glyph, QWidget* parent) : QToolButton(parent) {
  setText(caption);
  setAccessibleName(caption);
  setFocusPolicy(Qt::NoFocus);  // operated with the mouse only
  setAutoRaise(false);
  if (glyph.isNull()) {
    setToolButtonStyle(Qt::ToolButtonTextOnly);
  } else {
    setIcon(GlyphIcon(glyph));
    // Without this, the style's default icon size could shrink a larger glyph.
    setIconSize(glyph.size());
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
}

}  // namespace tarnwick
