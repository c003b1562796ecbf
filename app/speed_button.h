// TSpeedButton: a push button with an optional glyph left of its caption that never takes the focus.
#pragma once

#include <QImage>
#include <QToolButton>

namespace tarnwick {

class TSpeedButton final : public QToolButton {
 public:
  // A null glyph gives a caption-only button.
  TSpeedButton(const QString& caption, const QImage& glyph, QWidget* parent);
};

}  // namespace tarnwick
