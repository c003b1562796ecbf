// The modal dialogs the window asks its questions through: file dialogs and message boxes. The
// program uses the Qt ones (qt_dialogs.h); tests answer from a script.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace tarnwick {

// One of the window's file dialogs: its name, its first filter entry, and any entries after it.
struct FileDialogSetup {
  QString name;              // "OpenDialogBMPfile", "SaveDialogBMP", "SaveDialogHex"
  QString description;       // the first filter entry as shown: ".bmp"
  QString pattern;           // the names it matches: "*.bmp"
  QStringList moreFilters{};  // whole entries offered after it: "Pictures (*.bmp *.png)"
};

// The open dialog offers BMP files first, as it always did, then every picture file the program
// reads (the reader goes by the file's signature, so the names only guide the choice).
inline const FileDialogSetup OpenDialogBMPfile{QStringLiteral("OpenDialogBMPfile"), QStringLiteral(".bmp"),
                                              QStringLiteral("*.bmp"),
                                              {QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.gif)")}};
inline const FileDialogSetup SaveDialogBMP{QStringLiteral("SaveDialogBMP"), QStringLiteral(".bmp"),
                                          QStringLiteral("*.bmp")};
inline const FileDialogSetup SaveDialogHex{QStringLiteral("SaveDialogHex"), QStringLiteral(".txt"),
                                          QStringLiteral("*.txt")};

enum class BoxAnswer { Ok, Cancel };

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A file-open dialog that accepts names of files that do not exist (the command checks).
  // The chosen full path, or nullopt when the dialog was cancelled.
  virtual std::optional<QString> ChooseFileToOpen(QWidget* owner, const FileDialogSetup& dialog) = 0;
  // A file-save dialog with no overwrite prompt and no default extension of its own.
  virtual std::optional<QString> ChooseFileToSave(QWidget* owner, const FileDialogSetup& dialog) = 0;
  // A box with the question icon and the buttons OK and Cancel.
  virtual BoxAnswer AskOkCancel(QWidget* owner, const QString& text, const QString& caption) = 0;
  // A box with the error icon and one OK button.
  virtual void ShowError(QWidget* owner, const QString& text, const QString& caption) = 0;
};

}  // namespace tarnwick
