#include "app/window_font.h"

#include <QFontMetricsF>

namespace tarnwick {

namespace {

// Measured widths may exceed the design by a fraction of a pixel through hinting.
constexpr qreal kTolerance = 1.0;

bool SamplesFit(const QFont& font, std::span<const DesignedText> samples) {
  const QFontMetricsF metrics(font);
  for (const DesignedText& sample : samples)
    if (metrics.horizontalAdvance(sample.text) > sample.width + kTolerance) return false;
  return true;
}

}  // namespace

QFont DesignFont(int pointSize, std::span<const DesignedText> samples) {
  QFont font(QStringLiteral("Tahoma"), pointSize);
  for (qreal size = pointSize; size >= pointSize / 2.0; size -= 0.25) {
    font.setPointSizeF(size);
    if (SamplesFit(font, samples)) return font;
  }
  return font;
}

}  // namespace tarnwick
