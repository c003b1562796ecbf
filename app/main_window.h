// The main window TForm1: its controls, dialogs and previews over one session, which holds the
// state every command shares and runs the commands.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>

#include "app/command_worker.h"
#include "app/dialogs.h"
#include "session/session.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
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

  // Opens the picture at `path` as if it had been chosen with "...": the path box, the checks and
  // the texts are the same. Used for a file named on the command line and a file dropped on the
  // window.
  void OpenPicture(const QString& path);
  // The program's arguments after Qt took its own: the first one, if any, is opened as above; an
  // error is shown in the error box.
  void OpenFromCommandLine(const QStringList& arguments);

  // Runs on the worker thread before each load or conversion: tests make them slow with it.
  void SetBeforeLongCommand(std::function<void()> hook) { worker_.beforeCommand = std::move(hook); }

  // The shared state, read by tests.
  const TSession& session() const { return session_; }
  const TBitmap& originalPicture() const;
  const TBitmap& convertedPicture() const;
  QString statusText() const;

  static constexpr int Wpicture = 350;
  static constexpr int Hpicture = 200;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void SetStatus(const QString& text);
  // A load or a conversion runs on the worker, the window waiting meanwhile; the busy state shows
  // the progress bar and Cancel, and takes no other command.
  void SetBusy(bool busy);
  bool Busy() const { return worker_.Running(); }
  // Shows what a command of the session did: the status line, the error box, or nothing.
  void Show(const Outcome& outcome);
  void Convert(Conversion conversion);
  void SaveHex(bool original);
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
  // The busy state's controls, at the status line's right end; hidden otherwise.
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* ButtonCancel = nullptr;

  // The state every command shares, alive as long as the window.
  TSession session_;
  TCommandWorker worker_;
};

}  // namespace tarnwick
