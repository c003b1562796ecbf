#include "app/preview_image.h"

#include <QPainter>

#include "app/qt_bridge.h"

namespace tarnwick {

TImage::TImage(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void TImage::SetBitmap(const TBitmap& bitmap) {
  bitmap_ = bitmap;
  stale_ = true;
  update();
}

const QImage& TImage::Rendered() const {
  if (stale_ || renderedSize_ != size()) {
    stale_ = false;
    renderedSize_ = size();
    rendered_ = QImage();
    try {
      rendered_ = RenderStretched(bitmap_, width(), height());
    } catch (...) {
      // A picture that cannot be shown leaves the area empty; the event loop must never see the error.
    }
  }
  return rendered_;
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
  const QImage& image = Rendered();
  if (image.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

}  // namespace tarnwick
