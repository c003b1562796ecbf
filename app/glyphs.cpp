#include "app/glyphs.h"

#include <algorithm>
#include <array>

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

namespace tarnwick {

namespace {

// The 16 colours of the 4-bit pictures, in their usual order.
const QList<QRgb>& Colours16() {
  static const QList<QRgb> colours = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
      qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
  };
  return colours;
}

const QColor kBackground(255, 0, 255);  // fuchsia: one of the 16 colours, used by no subject
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kNavy(0, 0, 128);

// A canvas of the glyph's size on the background colour; drawn pixel-exact, without smoothing.
QImage Canvas(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kBackground);
  return image;
}

void Fill(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) image.setPixelColor(x, y, colour);
}

void Frame(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
  Fill(image, left, top, right, top, colour);
  Fill(image, left, bottom, right, bottom, colour);
  Fill(image, left, top, left, bottom, colour);
  Fill(image, right, top, right, bottom, colour);
}

// A capital of 5 x 7 pixels, one string per row, '#' set.
using Letter = std::array<const char*, 7>;
constexpr Letter kH = {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
constexpr Letter kE = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
constexpr Letter kX = {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"};

void DrawLetter(QImage& image, const Letter& letter, int left, int top, const QColor& colour) {
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x)
      if (letter[static_cast<std::size_t>(y)][x] == '#') image.setPixelColor(left + x, top + y, colour);
}

QImage As24Bit(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

QImage As16Colours(const QImage& image) {
  return image.convertToFormat(QImage::Format_Indexed8, Colours16(), Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace

QImage GlyphHex() {
  QImage image = Canvas(27, 25);
  Fill(image, 2, 1, 24, 23, kWhite);
  Frame(image, 2, 1, 24, 23, kGrey);
  DrawLetter(image, kH, 5, 9, kBlack);
  DrawLetter(image, kE, 11, 9, kBlack);
  DrawLetter(image, kX, 17, 9, kBlack);
  return As24Bit(image);
}

QImage GlyphClose() {
  QImage image = Canvas(20, 20);
  const QColor red(255, 0, 0);
  for (int i = 3; i <= 16; ++i) {
    for (int d = -1; d <= 1; ++d) {
      if (i + d < 3 || i + d > 16) continue;
      image.setPixelColor(i + d, i, red);
      image.setPixelColor(19 - (i + d), i, red);
    }
  }
  return As16Colours(image);
}

QImage GlyphMonochrome() {
  QImage image = Canvas(27, 25);
  for (int x = 3; x <= 23; ++x) Fill(image, x, 3, x, 21, (x - 3) / 3 % 2 == 0 ? kBlack : kWhite);
  Frame(image, 2, 2, 24, 22, kGrey);
  Frame(image, 1, 1, 25, 23, kGrey);
  return As24Bit(image);
}

QImage GlyphSixteenColors() {
  QImage image = Canvas(27, 25);
  const std::array<QColor, 7> stripes = {QColor(0, 0, 255), QColor(0, 160, 0),   QColor(255, 255, 0),
                                         QColor(255, 128, 0), QColor(255, 0, 0), QColor(128, 0, 128),
                                         kWhite};
  for (int x = 3; x <= 23; ++x) Fill(image, x, 3, x, 21, stripes[static_cast<std::size_t>((x - 3) / 3)]);
  Frame(image, 2, 2, 24, 22, kBlack);
  Frame(image, 1, 1, 25, 23, kSilver);
  return As24Bit(image);
}

QImage GlyphSaveBmp() {
  QImage image = Canvas(27, 25);
  // The window: frame, title bar, client area.
  Fill(image, 1, 1, 25, 23, kSilver);
  Fill(image, 2, 2, 24, 4, kNavy);
  Fill(image, 3, 6, 23, 22, kWhite);
  Frame(image, 1, 1, 25, 23, kGrey);
  // The disk: body, metal shutter with its slot, paper label.
  Fill(image, 7, 7, 19, 21, QColor(0, 0, 160));
  Fill(image, 9, 7, 17, 11, kSilver);
  Fill(image, 14, 8, 15, 10, kNavy);
  Fill(image, 9, 15, 17, 21, kWhite);
  Fill(image, 10, 17, 16, 17, kGrey);
  Fill(image, 10, 19, 16, 19, kGrey);
  Fill(image, 7, 7, 7, 7, kWhite);  // the bevelled corner
  return As24Bit(image);
}

namespace {

// Inside a rectangle with rounded corners, in the 256-unit design space of the program's icon.
bool InRoundedRect(double x, double y, double left, double top, double right, double bottom, double radius) {
  if (x < left || x >= right || y < top || y >= bottom) return false;
  const double cx = std::clamp(x, left + radius, right - radius);
  const double cy = std::clamp(y, top + radius, bottom - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

}  // namespace

QImage ProgramIcon() {
  // The desktop icon's design (packaging/icons): a grid of picture pixels above three lines of hex
  // data, sampled once per pixel so that it keeps to 16 colours.
  const QColor background(31, 58, 95), line(232, 238, 245);
  const std::array<QColor, 12> cells = {
      QColor(0, 170, 170),   QColor(255, 153, 0),   QColor(255, 221, 51), QColor(230, 57, 70),
      QColor(76, 201, 94),   QColor(245, 245, 245), QColor(160, 106, 255), QColor(0, 120, 215),
      QColor(255, 105, 180), QColor(128, 128, 128), QColor(255, 255, 255), QColor(20, 20, 20)};
  QImage image = Canvas(32, 32);
  for (int py = 0; py < 32; ++py) {
    for (int px = 0; px < 32; ++px) {
      const double x = (px + 0.5) * 8.0;
      const double y = (py + 0.5) * 8.0;
      if (!InRoundedRect(x, y, 12, 12, 244, 244, 44)) continue;
      QColor colour = background;
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
          const double left = 44 + col * 44.0, top = 40 + row * 44.0;
          if (InRoundedRect(x, y, left, top, left + 38, top + 38, 5)) {
            colour = cells[static_cast<std::size_t>(row * 4 + col)];
          }
        }
      }
      const double widths[] = {168, 136, 96};
      for (int i = 0; i < 3; ++i) {
        const double top = 178 + i * 22.0;
        if (InRoundedRect(x, y, 44, top, 44 + widths[i], top + 12, 6)) colour = line;
      }
      image.setPixelColor(px, py, colour);
    }
  }
  QList<QRgb> table = {kBackground.rgb(), background.rgb(), line.rgb(), qRgb(0, 0, 0)};
  for (const QColor& c : cells) table.push_back(c.rgb());
  return image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
}

QIcon GlyphIcon(const QImage& glyph) {
  QPixmap pixmap = QPixmap::fromImage(glyph);
  pixmap.setMask(pixmap.createMaskFromColor(glyph.pixelColor(0, glyph.height() - 1), Qt::MaskInColor));
  return QIcon(pixmap);
}

}  // namespace tarnwick
