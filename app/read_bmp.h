// The main window TForm1: its controls, the state every command shares, and the commands.
#pragma once

#include <QMainWindow>
#include <QString>

#include "app/dialogs.h"
#include "convert/conversions.h"
#include "image/bitmap.h"

class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace tarnwick {

class TImage;
class TSpeedButton;

class TForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  // The window asks its questions through `dialogs`, which must outlive it.
  explicit TForm1(TDialogs& dialogs, QWidget* parent = nullptr);

  // The commands. Each may throw; the buttons run them through the command runner, which shows
  // the error and lets the program go on.
  void FormCreate();
  void sbBMPFileClick();
  void sb16colorsClick();
  void sbMonochromeClick();
  void ButtonRienClick();
  void ButtonFoncéClick();
  void ButtonInversionClick();
  void sbSaveOriginalHexClick();
  void sbSaveConvertedImageClick();
  void sbSaveConvertedBMPClick();
  void sbCloseClick();

  // Fits picture control 1 (the original) or 2 (the converted picture) into its preview box; any
  // other number does nothing.
  void ImageResize(int num_image);

  // The shared state, read by tests.
  bool image1Imported() const { return Image1Imported; }
  bool image1Supported() const { return Image1Supported; }
  bool image2Imported() const { return Image2Imported; }
  bool image2FromSixteenColours() const { return Image2FromSixteenColours; }
  const SixteenColourResult& sixteenColourResult() const { return SixteenColours; }
  const TBitmap& originalPicture() const;
  const TBitmap& convertedPicture() const;
  QString statusText() const;

  static constexpr int Wpicture = 350;
  static constexpr int Hpicture = 200;

 protected:
  bool event(QEvent* event) override;

 private:
  void CreateControls();
  void SetStatus(const QString& text);
  void Convert(Conversion conversion);
  void SaveHex(bool original);
  // The overwrite question; true when the user answers OK.
  bool ConfirmOverwrite();
  // Connects a button to a command run through the command runner.
  template <typename Button>
  void OnClick(Button* button, void (TForm1::*command)());

  TDialogs& dialogs_;

  // The controls, in their declared order.
  QLineEdit* EditDataBMP = nullptr;
  TSpeedButton* sbBMPFile = nullptr;
  QPushButton* ButtonFoncé = nullptr;
  QPushButton* ButtonRien = nullptr;
  QPushButton* ButtonInversion = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  TSpeedButton* sbSaveOriginalHex = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  TSpeedButton* sbClose = nullptr;
  QLineEdit* EditWpicture = nullptr;
  QLineEdit* EditHpicture = nullptr;
  QLineEdit* EditFormatPicture = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  TSpeedButton* sbMonochrome = nullptr;
  TSpeedButton* sb16colors = nullptr;
  TSpeedButton* sbSaveConvertedImage = nullptr;
  TSpeedButton* sbSaveConvertedBMP = nullptr;
  QFrame* PanelImage1 = nullptr;
  TImage* Image1 = nullptr;
  QFrame* PanelImage2 = nullptr;
  TImage* Image2 = nullptr;

  // The state every command shares, alive as long as the window.
  bool Image1Imported = false;
  bool Image1Supported = false;
  bool Image2Imported = false;
  // The converted picture came from the sixteen-colour conversion, so SixteenColours describes it.
  bool Image2FromSixteenColours = false;
  SixteenColourResult SixteenColours;
};

}  // namespace tarnwick
