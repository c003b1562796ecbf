// The dialogs of the running program: QFileDialog and QMessageBox.
#pragma once

#include <map>

#include <QFileDialog>
#include <QSize>

#include "app/dialogs.h"

namespace tarnwick {

// The least size, in logical pixels, a file dialog opens at when the screen has room for it.
inline constexpr QSize kFileDialogMinimumSize{760, 480};

// A file dialog set up as the window's dialogs are: one filter entry shown by its description, no
// default suffix, no overwrite prompt, any file name accepted, the system's title, resizable, and
// large enough that its names and buttons show whole (at least kFileDialogMinimumSize and its size
// hint, within the screen's available area).
QFileDialog* MakeFileDialog(QWidget* owner, const FileDialogSetup& setup, QFileDialog::AcceptMode mode);

class QtDialogs final : public TDialogs {
 public:
  std::optional<QString> ChooseFileToOpen(QWidget* owner, const FileDialogSetup& dialog) override;
  std::optional<QString> ChooseFileToSave(QWidget* owner, const FileDialogSetup& dialog) override;
  BoxAnswer AskOkCancel(QWidget* owner, const QString& text, const QString& caption) override;
  void ShowError(QWidget* owner, const QString& text, const QString& caption) override;

 private:
  std::optional<QString> Execute(QWidget* owner, const FileDialogSetup& setup, QFileDialog::AcceptMode mode);
  // The folder each dialog was last left in, where it opens next time. The dialogs themselves are
  // made anew each time: a file dialog kept hidden between uses swallows the window's next click.
  std::map<QString, QString> folders_;
};

}  // namespace tarnwick
