// The window's fonts: Tahoma, or the system's substitute scaled to Tahoma's widths.
#pragma once

#include <span>

#include <QFont>
#include <QString>

namespace tarnwick {

// A text of the design and the width in pixels it takes there (set in Tahoma).
struct DesignedText {
  QString text;
  int width;
};

// Tahoma at `pointSize`. Where Tahoma is missing, the system substitutes another family, often a
// much wider one, which would cut off the captions of controls of fixed size; the font is then made
// smaller, a quarter point at a time, until every sample fits its designed width. A font that
// already fits is left as it is, so Tahoma itself keeps its size.
QFont DesignFont(int pointSize, std::span<const DesignedText> samples);

}  // namespace tarnwick
