/*
 * Builds the window's controls at fixed positions and turns clicks, dropped files and the command
 * line into commands on session_. A load or a conversion goes through worker_ on a copy of the
 * session; the copy that comes back replaces session_, and the previews are then refreshed from
 * it. Saves run directly on session_ in the window's thread and ask their questions through
 * WindowSaveChoices. Both paths end in Show, which turns the Outcome into a status line, an error
 * box or nothing. While the worker is waited for, a nested event loop can bring further events
 * here, so OnClick, OpenPicture and the drag handlers test Busy() first.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QUrl>
#include <QFrame>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "app/command_runner.h"
#include "app/glyphs.h"
#include "app/image_resize.h"
#include "app/preview_image.h"
#include "app/qt_bridge.h"
#include "app/speed_button.h"
#include "app/window_font.h"
#include "session/texts.h"

namespace tarnwick {

namespace {

// The labels' designed widths are the widths of their texts in Tahoma: they set the scale of a
// substitute font. Label1's designed text is measured still, though its caption now names no
// format (the program opens PNG, JPEG and GIF files too): the shorter caption fits any font
// the longer one does.
const DesignedText kTexts8pt[] = {{QStringLiteral("Width (pixels)"), 66},
                                  {QStringLiteral("Height (pixels)"), 69},
                                  {QStringLiteral("Format"), 34}};
// The same widths are given to Label1 to Label4 in CreateControls (183, 87, 101, 106), so a change
// to one belongs in both places.
const DesignedText kTexts10pt[] = {{QStringLiteral("Select original picture (BMP file)"), 183},
                                   {QStringLiteral("Original picture"), 87},
                                   {QStringLiteral("Converted picture"), 101},
                                   {QStringLiteral("Image conversion:"), 106}};

QFont WindowFont() { return DesignFont(8, kTexts8pt); }
QFont LargeFont() { return DesignFont(10, kTexts10pt); }

// Returns the control with its own type, so that creating, naming, placing and storing it fit in
// one expression. The position is relative to the parent the control was constructed with.
template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
  // UTF-8, because some names hold letters outside ASCII, such as the é of ButtonFoncé.
  control->setObjectName(QString::fromUtf8(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                  int height, bool large) {
  auto* label = Place(new QLabel(caption, parent), name, left, top, width, height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAccessibleName(caption);
  // The other labels set no font and take the window's 8-point one from their parent.
  if (large) label->setFont(LargeFont());
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* edit = Place(new QLineEdit(parent), name, left, top, width, height);
  edit->setMaxLength(std::numeric_limits<int>::max());  // no length limit: a path can be long
  return edit;
}

// The hidden buttons are still connected to their commands in CreateControls, so a click() made
// from code runs the conversion.
QPushButton* MakeHiddenButton(QWidget* parent, const char* name, const QString& caption, int left, int top,
                              int width, int height) {
  auto* button = Place(new QPushButton(caption, parent), name, left, top, width, height);
  button->setAccessibleName(caption);
  button->setAutoDefault(false);
  button->hide();  // created invisible; nothing ever shows it
  return button;
}

QFrame* MakePanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* panel = Place(new QFrame(parent), name, left, top, width, height);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  return panel;
}

// The size is passed along because a string_view need not end in a zero byte.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A save command's questions, asked through the window's save dialog and the overwrite box.
class WindowSaveChoices final : public TSaveChoices {
 public:
  // Keeps references only, so an object of this class must not outlive the dialogs or the setup it
  // was given; each save creates one on its stack.
  WindowSaveChoices(TDialogs& dialogs, QWidget* owner, const FileDialogSetup& dialog)
      : dialogs_(dialogs), owner_(owner), dialog_(dialog) {}

  std::optional<SaveTarget> ChooseTarget() override {
    const std::optional<QString> chosen = dialogs_.ChooseFileToSave(owner_, dialog_);
    if (!chosen) return std::nullopt;
    return SaveTarget::Path(FileNameBytes(*chosen));
  }
  // The save dialog has no overwrite prompt of its own, so the question is put here. The box does
  // not name the file, hence the unused path, and only OK counts as consent.
  bool MayReplace(const std::filesystem::path&) override {
    return dialogs_.AskOkCancel(owner_, Text(texts::kOverwriteQuestion), Text(texts::kOverwriteCaption)) ==
           BoxAnswer::Ok;
  }

 private:
  TDialogs& dialogs_;
  QWidget* owner_;
  const FileDialogSetup& dialog_;
};

}  // namespace

TForm1::TForm1(TDialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Velloran"));
  setWindowIcon(GlyphIcon(ProgramIcon()));
  setFont(WindowFont());
  setAcceptDrops(true);
  CreateControls();
  // Has to follow CreateControls: it resizes Image1 and Image2, which are null until then.
  FormCreate();
}

// Each control is created with a parent, which deletes it, so the members are plain pointers that
// need no cleanup. The designed coordinates count from the top-left corner of the client area, and
// those of the two previews from their panels.
void TForm1::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client);

  EditDataBMP = MakeEdit(client, "EditDataBMP", 8, 25, 530, 21);
  // Begins where the path box ends, at 8 + 530 = 538, so that the two touch.
  sbBMPFile = Place(new TSpeedButton(QStringLiteral("..."), QImage(), client), "sbBMPFile", 538, 25, 23, 21);
  ButtonFoncé = MakeHiddenButton(client, "ButtonFoncé", QStringLiteral("Foncé"), 479, 221, 57, 25);
  ButtonRien = MakeHiddenButton(client, "ButtonRien", QStringLiteral("Rien"), 432, 252, 55, 25);
  ButtonInversion = MakeHiddenButton(client, "ButtonInversion", QStringLiteral("Inversion"), 386, 221, 87, 25);
  Label1 = MakeLabel(client, "Label1", QStringLiteral("Select original picture"), 8, 7, 183, 16, true);
  Label2 = MakeLabel(client, "Label2", QStringLiteral("Original picture"), 8, 52, 87, 16, true);
  sbSaveOriginalHex = Place(new TSpeedButton(QStringLiteral("Save original image to HEX"), GlyphHex(), client),
                            "sbSaveOriginalHex", 95, 326, 170, 33);
  Label3 = MakeLabel(client, "Label3", QStringLiteral("Converted picture"), 567, 52, 101, 16, true);
  Label4 = MakeLabel(client, "Label4", QStringLiteral("Image conversion:"), 399, 65, 106, 16, true);
  sbClose = Place(new TSpeedButton(QStringLiteral("Close"), GlyphClose(), client), "sbClose", 401, 342, 104, 33);
  sbClose->setFont(LargeFont());
  EditWpicture = MakeEdit(client, "EditWpicture", 18, 299, 63, 21);
  EditHpicture = MakeEdit(client, "EditHpicture", 127, 299, 63, 21);
  EditFormatPicture = MakeEdit(client, "EditFormatPicture", 252, 299, 98, 21);

  // A real status bar, so that it follows the bottom edge; single text, in the system's own font.
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  StatusBar1->setFixedHeight(19);
  StatusBar1->setFont(QApplication::font("QStatusBar"));
  setStatusBar(StatusBar1);
  // The busy state: the core reports no progress, so the bar only shows that the work goes on.
  ProgressBar1 = new QProgressBar(StatusBar1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  // With minimum and maximum both 0, QProgressBar shows a moving indicator instead of a share of
  // the work done.
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedSize(160, 13);
  ProgressBar1->setAccessibleName(QStringLiteral("Working"));
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), StatusBar1);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonCancel->setAccessibleName(QStringLiteral("Cancel"));
  ButtonCancel->setAutoDefault(false);
  // Without focus of its own, Cancel leaves the caret in the edit box the user was in. Qt does not
  // fire the shortcut of a hidden button, so Escape cancels only while the busy state is shown.
  ButtonCancel->setFocusPolicy(Qt::NoFocus);
  ButtonCancel->setShortcut(QKeySequence(Qt::Key_Escape));
  ButtonCancel->setFixedHeight(15);
  // Permanent widgets are not covered by showMessage, so the last command's message stays readable
  // beside the bar and Cancel.
  StatusBar1->addPermanentWidget(ProgressBar1);
  StatusBar1->addPermanentWidget(ButtonCancel);
  ProgressBar1->hide();
  ButtonCancel->hide();
  // Connected directly and not through OnClick, which drops commands while one is running, just
  // when Cancel is needed.
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { worker_.Stop(); });
  // Run calls this on the window's thread, so widgets may be changed in it.
  worker_.onBusy = [this](bool busy) { SetBusy(busy); };

  Label5 = MakeLabel(client, "Label5", QStringLiteral("Width (pixels)"), 18, 282, 66, 13, false);
  Label6 = MakeLabel(client, "Label6", QStringLiteral("Height (pixels)"), 127, 282, 69, 13, false);
  Label7 = MakeLabel(client, "Label7", QStringLiteral("Format"), 252, 282, 34, 13, false);
  sbMonochrome = Place(new TSpeedButton(QStringLiteral("Monochrome (1bpp)"), GlyphMonochrome(), client),
                       "sbMonochrome", 399, 127, 139, 33);
  sb16colors = Place(new TSpeedButton(QStringLiteral("16 colors (4bpp)"), GlyphSixteenColors(), client),
                     "sb16colors", 399, 87, 139, 33);
  sbSaveConvertedImage =
      Place(new TSpeedButton(QStringLiteral("Save converted image to HEX"), GlyphHex(), client),
            "sbSaveConvertedImage", 752, 299, 182, 33);
  sbSaveConvertedBMP =
      Place(new TSpeedButton(QStringLiteral("Save converted image to BMP"), GlyphSaveBmp(), client),
            "sbSaveConvertedBMP", 564, 299, 182, 33);
  // The preview sits centred in its panel at full size: 7 + 350 + 7 = 364 across and 4 + 200 + 4 =
  // 208 down. A smaller picture keeps the same top-left corner, since ImageResize changes only the
  // size.
  PanelImage1 = MakePanel(client, "PanelImage1", 2, 70, 364, 208);
  Image1 = Place(new TImage(PanelImage1), "Image1", 7, 4, Wpicture, Hpicture);
  PanelImage2 = MakePanel(client, "PanelImage2", 569, 70, 364, 208);
  Image2 = Place(new TImage(PanelImage2), "Image2", 7, 4, Wpicture, Hpicture);

  // These captions hold no ampersand, so a buddy adds no shortcut key here; it tells accessibility
  // tools which box a label belongs to.
  Label1->setBuddy(EditDataBMP);
  Label5->setBuddy(EditWpicture);
  Label6->setBuddy(EditHpicture);
  Label7->setBuddy(EditFormatPicture);

  // Tab order 0 to 6; the hidden buttons cannot take the focus, so Tab moves among the edit boxes.
  QWidget::setTabOrder(EditDataBMP, ButtonFoncé);
  // Each call places its second widget right after its first, so the chain has to be built from
  // front to back.
  QWidget::setTabOrder(ButtonFoncé, ButtonRien);
  QWidget::setTabOrder(ButtonRien, ButtonInversion);
  QWidget::setTabOrder(ButtonInversion, EditWpicture);
  QWidget::setTabOrder(EditWpicture, EditHpicture);
  QWidget::setTabOrder(EditHpicture, EditFormatPicture);

  OnClick(sbBMPFile, &TForm1::sbBMPFileClick);
  OnClick(ButtonFoncé, &TForm1::ButtonFoncéClick);
  OnClick(ButtonRien, &TForm1::ButtonRienClick);
  OnClick(ButtonInversion, &TForm1::ButtonInversionClick);
  OnClick(sbSaveOriginalHex, &TForm1::sbSaveOriginalHexClick);
  OnClick(sbClose, &TForm1::sbCloseClick);
  OnClick(sbMonochrome, &TForm1::sbMonochromeClick);
  OnClick(sb16colors, &TForm1::sb16colorsClick);
  OnClick(sbSaveConvertedImage, &TForm1::sbSaveConvertedImageClick);
  OnClick(sbSaveConvertedBMP, &TForm1::sbSaveConvertedBMPClick);

  // The 19-pixel status bar leaves 412 - 19 = 393 for the client area. The lowest control,
  // sbClose, ends at 342 + 33 = 375, and the rightmost, sbSaveConvertedImage, at 752 + 182 = 934
  // of 941.
  resize(941, 412);
}

// A template because `clicked` is named through the button's own class, which lets one body serve
// QPushButton and TSpeedButton.
template <typename Button>
void TForm1::OnClick(Button* button, void (TForm1::*command)()) {
  connect(button, &Button::clicked, this, [this, command] {
    // Commands never overlap; only Close is taken while one runs, and ends it.
    if (Busy() && command != &TForm1::sbCloseClick) return;
    // When Close is clicked during a command, this call runs inside that command's wait, so two
    // RunCommand calls are then nested.
    RunCommand(dialogs_, this, [this, command] { (this->*command)(); });
  });
}

bool TForm1::event(QEvent* event) {
  // The status line holds the last command's message. Menus (an edit box's context menu) send empty
  // status tips while hovered, which QMainWindow would put there in its place.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing does not wait for a running command: its worker finishes alone and drops its result.
  worker_.Stop();
  // Stop has only set a flag and asked the loop to quit. The interrupted Run returns nullopt after
  // this handler is done, and its caller then leaves session_ as it was.
  QMainWindow::closeEvent(event);
}

// Gives both previews the full 350 x 200 box. They already have that size at construction; a later
// call would undo what ImageResize has set.
void TForm1::FormCreate() {
  Image1->resize(Wpicture, Hpicture);
  Image2->resize(Wpicture, Hpicture);
}

const TBitmap& TForm1::originalPicture() const { return Image1->Bitmap(); }
const TBitmap& TForm1::convertedPicture() const { return Image2->Bitmap(); }
QString TForm1::statusText() const { return StatusBar1->currentMessage(); }

void TForm1::SetStatus(const QString& text) {
  if (text.isEmpty()) {
    StatusBar1->clearMessage();
  } else {
    // No timeout is given, so the message stays until another replaces it or it is cleared.
    StatusBar1->showMessage(text);
  }
}

// Keeps no record of the earlier state: leaving the busy state enables every listed button and
// makes all four boxes editable, whatever they were before.
void TForm1::SetBusy(bool busy) {
  // sbClose is left out on purpose of the rule in OnClick: it must stay clickable while a command
  // runs.
  for (QWidget* button : std::initializer_list<QWidget*>{sbBMPFile, ButtonFoncé, ButtonRien, ButtonInversion,
                                                         sbSaveOriginalHex, sbMonochrome, sb16colors,
                                                         sbSaveConvertedImage, sbSaveConvertedBMP}) {
    button->setEnabled(!busy);
  }
  for (QLineEdit* edit : {EditDataBMP, EditWpicture, EditHpicture, EditFormatPicture}) edit->setReadOnly(busy);
  ProgressBar1->setVisible(busy);
  ButtonCancel->setVisible(busy);
  if (busy) {
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
  }
}

// Done always rewrites the status line, and an empty text clears it. Refused with an empty text,
// Cancelled and Failed leave the previous message standing.
void TForm1::Show(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::Done:
      SetStatus(QString::fromLocal8Bit(outcome.text));
      break;
    case Outcome::Kind::Refused:
      if (!outcome.text.empty()) SetStatus(QString::fromLocal8Bit(outcome.text));
      break;
    case Outcome::Kind::Cancelled:
      break;
    case Outcome::Kind::Failed:
      dialogs_.ShowError(this, QString::fromLocal8Bit(outcome.text), Text(texts::kErrorCaption));
      break;
  }
}

// Has to be called after SetBitmap, as it reads the size of the bitmap now in the control. A 1400
// x 400 picture has the ratio 3.5 and becomes 350 x 100; a 400 x 800 one would be 700 high at full
// width, so the height decides and it becomes 100 x 200; a 20 x 10 one keeps its size.
void TForm1::ImageResize(int num_image) {
  TImage* image = num_image == 1 ? Image1 : num_image == 2 ? Image2 : nullptr;
  if (image == nullptr) return;
  const FittedSize size = FitPicture(image->Bitmap().Width(), image->Bitmap().Height(), Wpicture, Hpicture);
  image->resize(size.width, size.height);
}

void TForm1::sbBMPFileClick() {
  const std::optional<QString> chosen = dialogs_.ChooseFileToOpen(this, OpenDialogBMPfile);
  if (chosen) OpenPicture(*chosen);
}

// The path box shows the new path during the load and gets the old one back only when the wait was
// stopped. After a refused or failed load the new path stays, while the preview and the size and
// format boxes still describe the earlier picture.
void TForm1::OpenPicture(const QString& path) {
  if (Busy()) return;
  const QString before = EditDataBMP->text();
  EditDataBMP->setText(path);
  const std::filesystem::path file = ToPath(path);
  // `file` is captured by value because the worker may still be loading after Cancel or Close,
  // when this function has returned and its locals are gone.
  std::optional<CommandResult> result =
      worker_.Run(session_, [file](TSession& session) { return session.Load(file); });
  if (!result) {
    // Cancelled: the window as it was before the command.
    EditDataBMP->setText(before);
    return;
  }
  // Taken over whatever the outcome, so session_ is then in the state Load left its copy in, after
  // a failure too.
  session_ = std::move(result->session);
  // Only the session was moved out of the result, so the outcome can still be read.
  const Outcome& outcome = result->outcome;
  if (outcome.ok()) {
    const TBitmap& original = session_.Original();
    Image1->SetBitmap(original);
    ImageResize(1);
    EditWpicture->setText(QString::number(original.Width()));
    EditHpicture->setText(QString::number(original.Height()));
    EditFormatPicture->setText(QString::fromLatin1(PixelFormatWords(original.PixelFormat())));
  }
  Show(outcome);
}

// Argument 0 is the program's name, so fewer than two entries mean that no file was given.
// Arguments after the first file are ignored.
void TForm1::OpenFromCommandLine(const QStringList& arguments) {
  if (arguments.size() < 2) return;
  const QString path = arguments.at(1);
  // Capturing `path` by reference works here because RunCommand returns only after OpenPicture
  // has, unlike a command handed to the worker.
  RunCommand(dialogs_, this, [this, &path] { OpenPicture(path); });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (Busy()) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  // Without this acceptance Qt delivers no drop. Several files at once, or a link that is not a
  // local file, are turned away; whether the file can be read is left to the load.
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (Busy()) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  // Accepted before the load, because this handler does not return until the load has ended or its
  // wait was stopped.
  event->acceptProposedAction();
  const QString path = urls.front().toLocalFile();
  RunCommand(dialogs_, this, [this, &path] { OpenPicture(path); });
}

// Makes no Busy() test of its own, since OnClick does it for the buttons. Code that calls a
// conversion handler directly must do so only while no command runs: the worker keeps a single
// loop_ and stopped_, which a second Run inside the first would overwrite.
void TForm1::Convert(Conversion conversion) {
  std::optional<CommandResult> result =
      worker_.Run(session_, [conversion](TSession& session) { return session.Convert(conversion); });
  if (!result) return;  // cancelled: nothing changed
  session_ = std::move(result->session);
  const Outcome& outcome = result->outcome;
  if (outcome.ok()) {
    // Reached only on success, so a refused or failed conversion leaves the previous converted
    // picture on show.
    Image2->SetBitmap(session_.Converted());
    ImageResize(2);
  }
  Show(outcome);
}

void TForm1::sb16colorsClick() { Convert(Conversion::SixteenColors); }
void TForm1::sbMonochromeClick() { Convert(Conversion::Monochrome); }
void TForm1::ButtonRienClick() { Convert(Conversion::Copy); }
void TForm1::ButtonFoncéClick() { Convert(Conversion::Darken); }
void TForm1::ButtonInversionClick() { Convert(Conversion::Invert); }

// Runs on the window's thread, as the session asks for the target through `choices`, which opens
// dialogs, and Qt allows widgets only there. It works on session_ itself, without a copy or a
// Cancel button.
void TForm1::SaveHex(bool original) {
  WindowSaveChoices choices(dialogs_, this, SaveDialogHex);
  // The source line quotes the path box as it reads at the moment of saving, in the local 8-bit
  // encoding.
  const std::string source = EditDataBMP->text().toLocal8Bit().toStdString();
  Show(original ? session_.SaveOriginalHex(source, choices) : session_.SaveConvertedHex(source, choices));
}

void TForm1::sbSaveOriginalHexClick() { SaveHex(true); }
void TForm1::sbSaveConvertedImageClick() { SaveHex(false); }

// Unlike the HEX saves it passes no source text, so the path box plays no part.
void TForm1::sbSaveConvertedBMPClick() {
  WindowSaveChoices choices(dialogs_, this, SaveDialogBMP);
  Show(session_.SaveConvertedBmp(choices));
}

// close() sends the close event, so a running command is stopped in closeEvent, just as when the
// window is closed from its frame.
void TForm1::sbCloseClick() { close(); }

}  // namespace tarnwick
