// The dialogs of the running program: QFileDialog and QMessageBox.
#pragma once

#include <map>

#include <QFileDialog>

#include "app/dialogs.h"

namespace tarnwick {

// A file dialog set up as the window's dialogs are: one filter entry shown by its description, no
// default suffix, no overwrite prompt, any file name accepted, the system's title, resizable.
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
