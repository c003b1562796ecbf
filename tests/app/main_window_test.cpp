/*
 * Drives the real window through the fixture's scripted dialogs and checks its layout, its icons
 * and what it shows after loading a picture. The layout tests walk one table of designed controls,
 * and most loading tests take a snapshot of the boxes, status line, preview size and session flags
 * and compare it with an expected one. An answer for a file dialog has to be queued before the
 * click that opens it. Questions asked stay recorded through a test until they are forgotten, so a
 * check after several loads covers them all.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringList>
#include <QStyle>

#include "app/glyphs.h"
#include "app/speed_button.h"
#include "tests/app/window_fixture.h"
#include "tests/support/picture_encoders.h"

namespace tarnwick::testing {
namespace {

// A snapshot of the window's state that tests take before a command, adjust where a change is due,
// and compare afterwards.
struct Shown {
  QString path, width, height, format, status;
  QSize imageSize;
  bool imported, supported;
};

// Uses EXPECT throughout, so one run reports each field that differs instead of stopping at the
// first. Callers that loop add a SCOPED_TRACE, because a failure here names only this function's
// line.
void ExpectShown(const Shown& actual, const Shown& expected) {
  EXPECT_EQ(actual.path, expected.path);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.format, expected.format);
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(actual.imageSize, expected.imageSize);
  EXPECT_EQ(actual.imported, expected.imported);
  EXPECT_EQ(actual.supported, expected.supported);
}

class MainWindow : public WindowTest {
 protected:
  // What the window shows of the original picture.
  Shown Observe() const {
    // The values are matched to the members of Shown by position. The first five are all strings,
    // so swapping two of them still compiles and only shows up as failed comparisons.
    return {Text("EditDataBMP"),      Text("EditWpicture"),   Text("EditHpicture"),
            Text("EditFormatPicture"), form->statusText(),    Image("Image1")->size(),
            form->session().Image1Imported(),    form->session().Image1Supported()};
  }

  // Loading `path` shows `error` in the error box, keeps the picture, and changes nothing the
  // window shows but the path box.
  void ExpectLoadErrorKeepingThePicture(const QString& path, const QString& error, const Shown& before) {
    // Drops the questions of earlier loads, so that the count of one error below belongs to this
    // load alone.
    dialogs.Forget();
    Load(path);
    const std::vector<DialogQuestion> errors = dialogs.Asked(DialogQuestion::Kind::Error);
    // Stops only this helper, not the calling test; it guards the access to errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, error);
    EXPECT_EQ(errors[0].caption, QStringLiteral("Tarnwick"));
    // The path box takes the new path even though the load failed, so that field alone is replaced
    // in the expected snapshot.
    Shown expected = before;
    expected.path = path;
    ExpectShown(Observe(), expected);
    // The boxes could keep their old text while the picture behind them was replaced, so the
    // picture itself is compared with the old width text.
    EXPECT_EQ(QString::number(form->originalPicture().Width()), before.width);
  }
};

// Selects the widget type and the checks for a row of the control table, and whether its position
// is measured in the window or in its panel.
enum class Kind { Edit, SpeedButton, Button, Label, Panel, Image, StatusLine };

// One row of the design. The caption is UTF-8 and is compared for speed buttons, buttons and
// labels only.
struct ControlRow {
  const char* name;
  Kind kind;
  int left, top, width, height;
  const char* caption;
  int pointSize;     // 0: the window's 8 pt
  QSize glyph;       // speed buttons; empty: none
};

// The designed window, control by control, in client coordinates (the images: in their panel).
const ControlRow kControls[] = {
    {"EditDataBMP", Kind::Edit, 8, 25, 530, 21, "", 0, {}},
    {"sbBMPFile", Kind::SpeedButton, 538, 25, 23, 21, "...", 0, {}},
    {"ButtonFoncé", Kind::Button, 479, 221, 57, 25, "Foncé", 0, {}},
    {"ButtonRien", Kind::Button, 432, 252, 55, 25, "Rien", 0, {}},
    {"ButtonInversion", Kind::Button, 386, 221, 87, 25, "Inversion", 0, {}},
    {"Label1", Kind::Label, 8, 7, 183, 16, "Select original picture", 10, {}},
    {"Label2", Kind::Label, 8, 52, 87, 16, "Original picture", 10, {}},
    {"sbSaveOriginalHex", Kind::SpeedButton, 95, 326, 170, 33, "Save original image to HEX", 0, {27, 25}},
    {"Label3", Kind::Label, 567, 52, 101, 16, "Converted picture", 10, {}},
    {"Label4", Kind::Label, 399, 65, 106, 16, "Image conversion:", 10, {}},
    {"sbClose", Kind::SpeedButton, 401, 342, 104, 33, "Close", 10, {20, 20}},
    {"EditWpicture", Kind::Edit, 18, 299, 63, 21, "", 0, {}},
    {"EditHpicture", Kind::Edit, 127, 299, 63, 21, "", 0, {}},
    {"EditFormatPicture", Kind::Edit, 252, 299, 98, 21, "", 0, {}},
    {"StatusBar1", Kind::StatusLine, 0, 393, 941, 19, "", 0, {}},
    {"Label5", Kind::Label, 18, 282, 66, 13, "Width (pixels)", 0, {}},
    {"Label6", Kind::Label, 127, 282, 69, 13, "Height (pixels)", 0, {}},
    {"Label7", Kind::Label, 252, 282, 34, 13, "Format", 0, {}},
    {"sbMonochrome", Kind::SpeedButton, 399, 127, 139, 33, "Monochrome (1bpp)", 0, {27, 25}},
    {"sb16colors", Kind::SpeedButton, 399, 87, 139, 33, "16 colors (4bpp)", 0, {27, 25}},
    {"sbSaveConvertedImage", Kind::SpeedButton, 752, 299, 182, 33, "Save converted image to HEX", 0, {27, 25}},
    {"sbSaveConvertedBMP", Kind::SpeedButton, 564, 299, 182, 33, "Save converted image to BMP", 0, {27, 25}},
    {"PanelImage1", Kind::Panel, 2, 70, 364, 208, "", 0, {}},
    {"Image1", Kind::Image, 7, 4, 350, 200, "", 0, {}},
    {"PanelImage2", Kind::Panel, 569, 70, 364, 208, "", 0, {}},
    {"Image2", Kind::Image, 7, 4, 350, 200, "", 0, {}},
};

// Tahoma at its designed size; where the system substitutes another family, no larger.
void ExpectDesignFont(const QFont& font, qreal designed) {
  // QFont::family() gives the family asked for, QFontInfo the one really used. The request must
  // stay Tahoma, while under a substitute the size may shrink, but not below half: 8 pt may become
  // anything from 4 to 8.
  EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
  if (QFontInfo(font).family() == QStringLiteral("Tahoma")) {
    EXPECT_EQ(font.pointSizeF(), designed);
  } else {
    EXPECT_LE(font.pointSizeF(), designed);
    EXPECT_GE(font.pointSizeF(), designed / 2);
  }
}

// The control must be a descendant of the form for mapTo to work. Image1 lies at 7, 4 in a panel
// at 2, 70, so the table's 7, 4 would be 9, 74 in window coordinates.
QRect ClientRect(const QWidget* form, const QWidget* control, Kind kind) {
  if (kind == Kind::Image) return control->geometry();  // relative to its panel
  return QRect(control->mapTo(form, QPoint(0, 0)), control->size());
}

TEST_F(MainWindow, PlacesEveryControlWithItsKindCaptionAndFont) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Velloran"));
  // The height ends exactly at the lower edge of the status line: 393 + 19 = 412.
  EXPECT_EQ(form->size(), QSize(941, 412)) << "client area";
  ExpectDesignFont(form->font(), 8);
  // Serves as the reference for each row marked 10 pt. A substituted font may be smaller than 10
  // pt, so those rows are compared with this font and not with a fixed size.
  const QFont large = Find<QLabel>("Label1")->font();
  ExpectDesignFont(large, 10);
  EXPECT_GT(large.pointSizeF(), form->font().pointSizeF());
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* control = Find<QWidget>(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClientRect(form.get(), control, row.kind), QRect(row.left, row.top, row.width, row.height));
    EXPECT_TRUE(control->toolTip().isEmpty());
    const QString caption = QString::fromUtf8(row.caption);
    // There is no default branch, so a compiler that warns about unhandled enum values points here
    // when a Kind is added.
    switch (row.kind) {
      case Kind::Edit: {
        auto* edit = qobject_cast<QLineEdit*>(control);
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->isReadOnly());
        break;
      }
      case Kind::SpeedButton: {
        auto* button = dynamic_cast<TSpeedButton*>(control);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->accessibleName(), caption);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        // A row without a glyph holds a default QSize, which is -1 x -1 and counts as empty. The
        // icon must be missing in exactly those rows.
        EXPECT_EQ(button->icon().isNull(), row.glyph.isEmpty());
        if (!row.glyph.isEmpty()) {
          EXPECT_EQ(button->iconSize(), row.glyph);
          EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        }
        break;
      }
      case Kind::Button: {
        auto* button = qobject_cast<QPushButton*>(control);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), caption);
        break;
      }
      case Kind::Label: {
        auto* label = qobject_cast<QLabel*>(control);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->accessibleName(), caption);
        break;
      }
      case Kind::Panel: {
        auto* panel = qobject_cast<QFrame*>(control);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
        EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
        break;
      }
      case Kind::Image:
        EXPECT_NE(dynamic_cast<TImage*>(control), nullptr);
        break;
      case Kind::StatusLine: {
        auto* status = qobject_cast<QStatusBar*>(control);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status, form->statusBar());
        EXPECT_TRUE(status->isSizeGripEnabled());
        EXPECT_EQ(status->font(), QApplication::font("QStatusBar")) << "the system's status-bar font";
        break;
      }
    }
    // The status line uses the system's font, checked in its own case above, so it is left out of
    // the comparison with the window's fonts.
    if (row.kind != Kind::StatusLine) {
      EXPECT_EQ(control->font(), row.pointSize == 10 ? large : form->font());
    }
  }
  // Both images have the same rectangle, 7, 4, 350, 200, relative to their parent. Only the
  // parent's name shows that each one sits in its own panel.
  EXPECT_EQ(Find<TImage>("Image1")->parentWidget()->objectName(), QStringLiteral("PanelImage1"));
  EXPECT_EQ(Find<TImage>("Image2")->parentWidget()->objectName(), QStringLiteral("PanelImage2"));
}

TEST_F(MainWindow, ShowsEveryCaptionWholeWhateverFontTheSystemSubstitutes) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* control = Find<QWidget>(row.name);
    if (row.kind == Kind::Label) {
      // The cast is unchecked and relies on the table's Kind; the placement test is the one that
      // verifies the widget's real type.
      const auto* label = static_cast<QLabel*>(control);
      // The text width is fractional while the label's width is whole pixels, so one pixel of
      // excess is allowed.
      EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(label->text()), row.width + 1.0);
    }
    if (row.kind == Kind::SpeedButton) {
      // The size hint covers the glyph and the margins as well as the text, so this is stricter
      // than measuring the caption alone.
      EXPECT_LE(control->sizeHint().width(), row.width);
    }
  }
  // The longest words of the format box fit in it.
  auto* format = Find<QLineEdit>("EditFormatPicture");
  // The room for text is the box's width less the frame on both sides and 4 more pixels. With a
  // frame of 2 pixels that leaves 98 - 4 - 4 = 90.
  const int frame = format->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, format);
  EXPECT_LE(QFontMetricsF(format->font()).horizontalAdvance(QStringLiteral("24 bits per pixel")),
            format->width() - 2 * frame - 4);
}

TEST_F(MainWindow, StartsWithEmptyBoxesEmptyPreviewsAndNoFlags) {
  for (const char* edit : {"EditDataBMP", "EditWpicture", "EditHpicture", "EditFormatPicture"}) {
    SCOPED_TRACE(edit);
    EXPECT_TRUE(Text(edit).isEmpty());
  }
  EXPECT_TRUE(form->statusText().isEmpty());
  for (const char* image : {"Image1", "Image2"}) {
    SCOPED_TRACE(image);
    // Before the first load the preview widget has its full designed size although its bitmap is 0
    // x 0. Loading then resizes the widget to the fitted picture.
    EXPECT_EQ(Image(image)->size(), QSize(350, 200));
    EXPECT_EQ(Image(image)->Bitmap().Width(), 0);
    EXPECT_EQ(Image(image)->Bitmap().Height(), 0);
  }
  EXPECT_FALSE(form->session().Image1Imported());
  EXPECT_FALSE(form->session().Image1Supported());
  EXPECT_FALSE(form->session().Image2Imported());
}

TEST_F(MainWindow, KeepsThePlainButtonsHidden) {
  for (const char* name : {"ButtonFoncé", "ButtonRien", "ButtonInversion"}) {
    SCOPED_TRACE(name);
    // isVisible() is also false for a child of a window that is not shown, so isHidden() is
    // checked too: it tells that the button itself is hidden.
    EXPECT_TRUE(Find<QWidget>(name)->isHidden());
    EXPECT_FALSE(Find<QWidget>(name)->isVisible());
  }
}

TEST_F(MainWindow, TabMovesOnlyAmongTheFourEditBoxes) {
  QApplication::setActiveWindow(form.get());
  // Keyboard focus follows the active window, so without this wait focusWidget() could still be
  // null when the first key is sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Find<QLineEdit>("EditDataBMP")->setFocus();
  // The list ends with the box the test starts from, which proves that the tab order wraps around
  // without stopping at another control.
  const char* forward[] = {"EditWpicture", "EditHpicture", "EditFormatPicture", "EditDataBMP"};
  for (const char* expected : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Guards this pass's name check and also the next key press, which is sent to the focus
    // widget.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(expected));
  }
  // Focus is back on the first box here, so one step backwards must wrap to the last one.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("EditFormatPicture"));

  // Clicking a speed button leaves the focus where it was.
  dialogs.CancelFile();
  Click("sbBMPFile");
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("EditFormatPicture"));
}

TEST_F(MainWindow, OnlyTheStatusLineFollowsResizing) {
  form->resize(1200, 640);
  // Lets the layout work that the resize has posted run before the positions are read.
  QCoreApplication::processEvents();
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    const QRect rect = ClientRect(form.get(), Find<QWidget>(row.name), row.kind);
    if (row.kind == Kind::StatusLine) {
      // The line keeps its height of 19 at the bottom edge, so its top moves from 393 to 621, and
      // it spans the new width.
      EXPECT_EQ(rect, QRect(0, 640 - 19, 1200, 19));
    } else {
      EXPECT_EQ(rect, QRect(row.left, row.top, row.width, row.height));
    }
  }
}

TEST_F(MainWindow, CarriesTheProgramIconAndTheGlyphsAtTheirSizesAndDepths) {
  // sixteenColours chooses the expected storage: QImage has no 4-bit format, so such a glyph is an
  // 8-bit indexed image with a colour table of 16 entries. The others must be plain 24-bit RGB.
  struct Glyph {
    const char* name;
    QImage image;
    QSize size;
    bool sixteenColours;
  };
  const Glyph glyphs[] = {
      {"program icon", ProgramIcon(), {32, 32}, true}, {"A", GlyphHex(), {27, 25}, false},
      {"B", GlyphClose(), {20, 20}, true},             {"C", GlyphMonochrome(), {27, 25}, false},
      {"D", GlyphSixteenColors(), {27, 25}, false},    {"E", GlyphSaveBmp(), {27, 25}, false},
  };
  for (const Glyph& g : glyphs) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.image.size(), g.size);
    if (g.sixteenColours) {
      EXPECT_EQ(g.image.format(), QImage::Format_Indexed8);
      EXPECT_EQ(g.image.colorCount(), 16);
    } else {
      EXPECT_EQ(g.image.format(), QImage::Format_RGB888);
    }
  }

  // A few pixels of each design as packaging/icons/make_icons.py draws them; the bottom-left one
  // is the background.
  const QRgb background = qRgb(255, 0, 255), black = qRgb(0, 0, 0), white = qRgb(255, 255, 255),
             grey = qRgb(128, 128, 128);
  struct Pixel {
    const char* name;
    QImage image;
    QPoint at;
    QRgb colour;
  };
  // Points are x, y from the top left, so the bottom-left background pixel is at 0, 31 in the
  // 32-pixel icon and at 0, 24 in a 25-pixel glyph.
  const Pixel pixels[] = {
      {"program icon: background", ProgramIcon(), {0, 31}, background},
      {"program icon: the icon's ground", ProgramIcon(), {2, 4}, qRgb(31, 58, 95)},
      {"program icon: first picture pixel", ProgramIcon(), {6, 5}, qRgb(0, 170, 170)},
      {"program icon: a line of hex data", ProgramIcon(), {10, 22}, qRgb(232, 238, 245)},
      {"A: background", GlyphHex(), {0, 24}, background},
      {"A: frame", GlyphHex(), {2, 1}, grey},
      {"A: H", GlyphHex(), {5, 9}, black},
      {"A: paper", GlyphHex(), {6, 9}, white},
      {"B: background", GlyphClose(), {0, 19}, background},
      {"B: cross", GlyphClose(), {10, 10}, qRgb(255, 0, 0)},
      {"C: black stripe", GlyphMonochrome(), {3, 3}, black},
      {"C: white stripe", GlyphMonochrome(), {6, 3}, white},
      {"C: frame", GlyphMonochrome(), {1, 1}, grey},
      {"D: orange stripe", GlyphSixteenColors(), {12, 10}, qRgb(255, 128, 0)},
      {"D: inner frame", GlyphSixteenColors(), {2, 2}, black},
      {"E: disk", GlyphSaveBmp(), {8, 8}, qRgb(0, 0, 160)},
      {"E: bevelled corner", GlyphSaveBmp(), {7, 7}, white},
      {"E: background", GlyphSaveBmp(), {0, 24}, background},
  };
  for (const Pixel& p : pixels) {
    SCOPED_TRACE(p.name);
    // pixel() returns an alpha of 255 for these formats and qRgb() sets the same, so the whole
    // values can be compared.
    EXPECT_EQ(p.image.pixel(p.at), p.colour);
  }

  // The window carries the program icon with its background transparent.
  const QImage shown = form->windowIcon().pixmap(QSize(32, 32)).toImage();
  // The pixel checks below need this size; reading outside the image would give no usable colour.
  ASSERT_EQ(shown.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(shown.pixel(0, 31)), 0);
  // qRgb() is fully opaque, so this also checks that the icon's drawn pixels did not become
  // transparent with the background.
  EXPECT_EQ(shown.pixel(6, 5), qRgb(0, 170, 170));
}

TEST_F(MainWindow, KeepsTheStatusLineWhenMenusHoverTheirItems) {
  // An empty file is the shortest way to a status text, since it loads as an unsupported format.
  Load(WriteFile(QStringLiteral("none.bmp"), std::string()));
  const QString status = form->statusText();
  // With an empty status line the final comparison would pass even if the tip had cleared it.
  ASSERT_FALSE(status.isEmpty());
  // What a context menu of an edit box sends while the mouse moves over its items.
  QStatusTipEvent tip{QString()};
  // A status tip travels from the widget up to its window, where a QMainWindow by default shows it
  // in the status bar. An empty tip would then wipe the text.
  QApplication::sendEvent(Find<QLineEdit>("EditDataBMP"), &tip);
  EXPECT_EQ(form->statusText(), status);
}

TEST_F(MainWindow, CloseEndsTheProgramAtOnce) {
  Click("sbClose");
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(dialogs.asked().empty()) << "no question before closing";
}

// ---- Loading a picture ----

TEST_F(MainWindow, LoadsEverySupportedFormatAndFitsIt) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    Shown expected;
    TPixelFormat format;
  };
  const std::vector<std::uint32_t> blackRed = {0x000000, 0xFF0000};
  // The function given to BmpFile returns a palette index up to 4 bits per pixel and a colour at
  // 24. 700 x 400 is halved to 350 x 200, and 1 x 400 becomes 1 x 200, keeping a visible column.
  const Case cases[] = {
      {"1bpp.bmp", BmpFile(16, 2, 1, {0x000000, 0xFFFFFF}, [](int x, int) -> std::uint32_t { return x % 2; }),
       {{}, "16", "2", "1 bit per pixel", "Imported image: 16x2 px in 1 bit per pixel format.", {16, 2}, true, true},
       pf1bit},
      {"4bpp.bmp", BmpFile(3, 1, 4, blackRed, [](int x, int) -> std::uint32_t { return x == 0 ? 0 : 1; }),
       {{}, "3", "1", "4 bits per pixel", "Imported image: 3x1 px in 4 bits per pixel format.", {3, 1}, true, true},
       pf4bit},
      {"24bpp.bmp", BmpFile(700, 400, 24, {}, [](int x, int y) -> std::uint32_t { return x * 256 + y; }),
       {{}, "700", "400", "24 bits per pixel", "Imported image: 700x400 px in 24 bits per pixel format.", {350, 200},
        true, true},
       pf24bit},
      {"tall.bmp", BmpFile(1, 400, 24, {}, [](int, int) -> std::uint32_t { return 0x123456; }),
       {{}, "1", "400", "24 bits per pixel", "Imported image: 1x400 px in 24 bits per pixel format.", {1, 200}, true,
        true},
       pf24bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = WriteFile(QString::fromUtf8(c.name), c.file);
    Load(path);
    // The table leaves the path empty because the file's folder is known only at run time; it is
    // filled in on a copy.
    Shown expected = c.expected;
    expected.path = path;
    ExpectShown(Observe(), expected);
    // Checks the stored pixel format apart from its wording in the box, so a right text over a
    // wrong format still fails.
    EXPECT_EQ(form->originalPicture().PixelFormat(), c.format);
    EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
  }
  const std::vector<DialogQuestion> opened = dialogs.Asked(DialogQuestion::Kind::Open);
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.front().dialog, QStringLiteral("OpenDialogBMPfile"));
  EXPECT_EQ(opened.front().filter, QStringLiteral(".bmp (*.bmp)"));
}

TEST_F(MainWindow, ShowsTheLoadedPictureInTheLeftPreview) {
  Load(WriteFile(QStringLiteral("halves.bmp"), BmpFile(4, 2, 24, {}, [](int x, int) -> std::uint32_t {
                   return x < 2 ? 0xFF0000u : 0x0000FFu;
                 })));
  // grab() paints the widget, so this tests what the user sees and not just the stored bitmap. A 4
  // x 2 picture is not scaled, so the grabbed pixels match the file's one to one.
  const QImage shot = Image("Image1")->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(4, 2));
  EXPECT_EQ(shot.pixel(0, 1), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(3, 0), qRgb(0, 0, 255));
}

// A cut file is shown as far as it goes; the rows it lacks are zero bytes (black here). Only
// tarnwick-cli refuses it.
TEST_F(MainWindow, ShowsAPictureWhosePixelDataEndsEarlyWithTheMissingRowsBlack) {
  std::vector<std::uint8_t> cut = BmpFile(4, 2, 24, {}, [](int x, int) -> std::uint32_t {
    return x < 2 ? 0xFF0000u : 0x0000FFu;
  });
  // Four pixels of 3 bytes make 12 bytes, already a multiple of 4, so the row has no padding and
  // the cut removes exactly one row.
  cut.resize(cut.size() - 12);  // the top row: rows are stored bottom first
  Load(WriteFile(QStringLiteral("cut.bmp"), cut));
  EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 4x2 px in 24 bits per pixel format."));
  const QImage shot = Image("Image1")->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(4, 2));
  // y = 1 is the bottom row, stored first in the file and so left whole by the cut; the lost row
  // is y = 0.
  EXPECT_EQ(shot.pixel(0, 1), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(3, 1), qRgb(0, 0, 255));
  EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(MainWindow, TakesAnEmptyFileAsAnEmptyPictureOfNoSupportedFormat) {
  const QString path = WriteFile(QStringLiteral("empty.bmp"), std::string());
  Load(path);
  // The two flags are separate: the picture counts as imported, yet not as supported. The preview
  // shrinks to 0 x 0 and no error box appears.
  ExpectShown(Observe(),
              {path, "0", "0", "not supported", "The format of the picture is not supported.", {0, 0}, true, false});
  EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
}

TEST_F(MainWindow, ShowsAnUnreadableFileInTheErrorBoxAndChangesOnlyThePathBox) {
  const QString good = Picture24(QStringLiteral("good.bmp"), 20, 10);
  Load(good);
  const Shown before = Observe();
  // The name ends in .bmp, so it is the content that gets the file refused.
  const QString text = WriteFile(QStringLiteral("notes.bmp"), std::string("These are notes, not a picture.\n"));
  ExpectLoadErrorKeepingThePicture(text, QStringLiteral("Bitmap image is not valid."), before);
  EXPECT_EQ(form->originalPicture().Width(), 20);

  // The program goes on: the next load works.
  Load(good);
  // Reloading the same file also puts its path back in the box, so the whole first snapshot must
  // return.
  ExpectShown(Observe(), before);
}

TEST_F(MainWindow, RefusesPipesAndDevicesAtOnceAndGoesOn) {
  const QString good = Picture24(QStringLiteral("good.bmp"), 20, 10);
  Load(good);
  const Shown before = Observe();
  // A pipe that a writer holds open without ever writing, one with no writer, two devices.
  const QString silent = folder.filePath(QStringLiteral("silent.bmp"));
  ASSERT_EQ(::mkfifo(silent.toLocal8Bit().constData(), 0600), 0);
  // On Linux, opening a pipe for reading and writing succeeds at once without a reader. Opening it
  // for writing only, with O_NONBLOCK, would fail. While this descriptor stays open, a plain read
  // of the pipe waits for data that never comes.
  const int writer = ::open(silent.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const QString lone = folder.filePath(QStringLiteral("lone.bmp"));
  // With no writer, an ordinary blocking open for reading would already hang, before the first
  // read.
  ASSERT_EQ(::mkfifo(lone.toLocal8Bit().constData(), 0600), 0);
  QStringList cases = {silent, lone};
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    // Skips a device that this machine does not have, since a missing path is reported in the
    // status line and not in the error box.
    if (QFile::exists(QString::fromUtf8(device))) cases.push_back(QString::fromUtf8(device));
  }
  for (const QString& path : cases) {
    SCOPED_TRACE(path.toStdString());
    ExpectLoadErrorKeepingThePicture(path, QStringLiteral("Stream read error."), before);
  }
  ::close(writer);

  Load(good);
  ExpectShown(Observe(), before);
}

TEST_F(MainWindow, LoadsAnUnsupportedFormatThenASupportedOneAgain) {
  std::vector<std::uint32_t> greys;
  // Multiplying by 0x010101 puts the same value into red, green and blue: 0x80 becomes 0x808080.
  for (std::uint32_t i = 0; i < 256; ++i) greys.push_back(i * 0x010101u);
  const QString eight = WriteFile(QStringLiteral("grey8.bmp"),
                                  BmpFile(500, 100, 8, greys, [](int x, int) -> std::uint32_t { return x % 256; }));
  Load(eight);
  // The picture is fitted like a supported one, 500 x 100 to 350 x 70, and its size is shown; only
  // the format box, the status text and the supported flag differ.
  ExpectShown(Observe(), {eight, "500", "100", "not supported",
                                      "The format of the picture is not supported.", {350, 70}, true, false});
  EXPECT_EQ(form->originalPicture().PixelFormat(), pf8bit);
  EXPECT_FALSE(Image("Image1")->grab().toImage().isNull()) << "the picture is shown all the same";

  const QString rgb = Picture24(QStringLiteral("colour.bmp"), 30, 20);
  Load(rgb);
  ExpectShown(Observe(), {rgb, "30", "20", "24 bits per pixel",
                                      "Imported image: 30x20 px in 24 bits per pixel format.", {30, 20}, true, true});
}

TEST_F(MainWindow, ReportsAPathThatNamesNoFileAndKeepsThePicture) {
  const QString good = Picture24(QStringLiteral("good.bmp"), 20, 10);
  Load(good);
  const Shown before = Observe();
  // A missing file, an existing folder and a file in a missing folder are treated alike: a status
  // text and no error box.
  const QString cases[] = {folder.filePath(QStringLiteral("missing.bmp")), folder.path(),
                           folder.filePath(QStringLiteral("no folder/x.bmp"))};
  for (const QString& path : cases) {
    SCOPED_TRACE(path.toStdString());
    Load(path);
    // Starts again from the good picture's snapshot on each pass, so a value left over from the
    // previous path would be noticed.
    Shown expected = before;
    expected.path = path;
    expected.status = QStringLiteral("The picture does not exist.");
    ExpectShown(Observe(), expected);
    EXPECT_EQ(form->originalPicture().Width(), 20);
  }
  // Nothing was forgotten in between, so this covers all the loads of the test.
  EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
}

TEST_F(MainWindow, ChangesNothingWhenTheOpenDialogIsCancelled) {
  Load(Picture24(QStringLiteral("good.bmp"), 20, 10));
  const Shown before = Observe();
  dialogs.CancelFile();
  Click("sbBMPFile");
  ExpectShown(Observe(), before);
}

TEST_F(MainWindow, LoadsTheSameFileTwiceWithTheSameResult) {
  const QString path = Picture24(QStringLiteral("twice.bmp"), 640, 480);
  Load(path);
  const Shown first = Observe();
  // Height is the tighter limit: 640 * 200 / 480 = 266.67, rounded to 267. Scaling to a width of
  // 350 would give a height of 262.5, more than the box has.
  EXPECT_EQ(first.imageSize, QSize(267, 200));
  Load(path);
  ExpectShown(Observe(), first);
}

TEST_F(MainWindow, LoadsAFileWhoseNameIsNotAscii) {
  // The accented letters and the space must survive the way from the dialog to the file system and
  // back into the path box.
  const QString path = Picture24(QStringLiteral("Fläche été.bmp"), 5, 4);
  Load(path);
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 5x4 px in 24 bits per pixel format."));
  EXPECT_EQ(Text("EditDataBMP"), path);
}

// Drags the file `path` onto the window and drops it there; the window must take the drag.
void DropFile(QWidget* window, const QString& path) {
  // The events keep only a pointer to this data. It may live on the stack because sendEvent
  // returns after the event has been handled.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  // sendEvent delivers the drop below even when the window has refused the drag, so acceptance
  // needs its own check.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &dropped);
}

TEST_F(MainWindow, OpensAPictureNamedOnTheCommandLineOrDroppedOnTheWindow) {
  const QString first = Picture24(QStringLiteral("named.bmp"), 6, 4);
  // The first argument is the program's name, the second the picture to open.
  form->OpenFromCommandLine({QStringLiteral("tarnwick"), first});
  EXPECT_EQ(Text("EditDataBMP"), first);
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 6x4 px in 24 bits per pixel format."));

  // A drop goes through the same checks and texts as "...".
  const QString second = Picture24(QStringLiteral("dropped.bmp"), 3, 5);
  const auto drop = [this](const QString& path) { DropFile(form.get(), path); };
  drop(second);
  EXPECT_EQ(Text("EditDataBMP"), second);
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 3x5 px in 24 bits per pixel format."));
  EXPECT_EQ(form->originalPicture().Height(), 5);

  const QString missing = folder.filePath(QStringLiteral("gone.bmp"));
  drop(missing);
  EXPECT_EQ(form->statusText(), QStringLiteral("The picture does not exist."));
  // Two bytes are a BMP signature with the header cut off, which ends in a read error; the text
  // file in the earlier test is long enough to be judged not valid instead.
  const QString broken = WriteFile(QStringLiteral("broken.bmp"), std::string("BM"));
  form->OpenFromCommandLine({QStringLiteral("tarnwick"), broken});
  const std::vector<DialogQuestion> errors = dialogs.Asked(DialogQuestion::Kind::Error);
  // Counts over the whole test: the missing file dropped before must not have added an error box.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("Stream read error."));
  EXPECT_EQ(form->originalPicture().Height(), 5) << "the failed load kept the picture";
}

// A PNG loads as a BMP of the same pixel format would: the same boxes, status text, preview and
// conversions, through the dialog (its first filter still the BMP one) and by a drop.
TEST_F(MainWindow, OpensAPngThroughTheDialogAndByADrop) {
  PngContent paletted;
  paletted.width = 3;
  paletted.height = 2;
  // Colour type 3 is PNG's palette type, so the numbers in rows are palette indices, one for each
  // pixel from the top row down: 0, 1, 2 and then 2, 1, 0.
  paletted.colourType = 3;
  paletted.palette = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  paletted.rows = {0, 1, 2, 2, 1, 0};
  const QString chosen = WriteFile(QStringLiteral("three.png"), EncodePng(paletted));
  Load(chosen);
  const std::vector<DialogQuestion> opened = dialogs.Asked(DialogQuestion::Kind::Open);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.front().filter, QStringLiteral(".bmp (*.bmp)"));
  EXPECT_EQ(Text("EditDataBMP"), chosen);
  EXPECT_EQ(Text("EditWpicture"), QStringLiteral("3"));
  EXPECT_EQ(Text("EditHpicture"), QStringLiteral("2"));
  // A palette of three colours is taken as a 4-bit picture, a format the window supports and can
  // convert.
  EXPECT_EQ(Text("EditFormatPicture"), QStringLiteral("4 bits per pixel"));
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 3x2 px in 4 bits per pixel format."));
  const QImage shot = Image("Image1")->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(3, 2));
  EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 0, 0));
  // The third pixel of the top row has index 2, the green entry.
  EXPECT_EQ(shot.pixel(2, 0), qRgb(0, 255, 0));
  Click("sbMonochrome");
  EXPECT_EQ(form->statusText(), QStringLiteral("The original picture in 4 bpp format has been converted in 1 bpp format."));

  PngContent rgb;
  rgb.width = 2;
  rgb.height = 1;
  // Without a palette each pixel takes three values, red, green and blue, so the second pixel is
  // 40, 50, 60.
  rgb.rows = {10, 20, 30, 40, 50, 60};
  const QString dropped = WriteFile(QStringLiteral("rgb.png"), EncodePng(rgb));
  DropFile(form.get(), dropped);
  EXPECT_EQ(Text("EditDataBMP"), dropped);
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 2x1 px in 24 bits per pixel format."));
  EXPECT_EQ(Image("Image1")->grab().toImage().pixel(1, 0), qRgb(40, 50, 60));
  // Covers both ways in, the dialog and the drop.
  EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
}

}  // namespace
}  // namespace tarnwick::testing
