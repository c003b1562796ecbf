// TImage: a preview area that draws its picture stretched to its own size.
#pragma once

#include <QImage>
#include <QWidget>

#include "picture/bitmap.h"

namespace tarnwick {

class TImage final : public QWidget {
 public:
  explicit TImage(QWidget* parent = nullptr);

  // The picture's bitmap; an empty one (0 x 0) until the first picture is stored.
  const TBitmap& Bitmap() const { return bitmap_; }
  // The picture := a copy of `bitmap` (pixels shared until either side writes).
  void SetBitmap(const TBitmap& bitmap);

  // What the area shows, at its own size; null while it shows nothing. Built on first need and
  // kept until the picture or the size changes.
  const QImage& Rendered() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBitmap bitmap_;
  mutable QImage rendered_;
  mutable QSize renderedSize_;  // the size rendered_ was made for
  mutable bool stale_ = true;
};

}  // namespace tarnwick
