#include "app/qt_dialogs.h"

#include <memory>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace tarnwick {

namespace {

// Left to its size hint, the dialog opens so small that the list's columns ("467 bytes", the
// dates) and the buttons are cut. Some 95 characters by 30 lines (760 x 480 at the usual font)
// shows them whole; the screen's free area is the limit, so the dialog never opens past it.
QSize FileDialogSize(const QFileDialog& dialog) {
  const QFontMetrics metrics = dialog.fontMetrics();
  QSize size = dialog.sizeHint()
                   .expandedTo(kFileDialogMinimumSize)
                   .expandedTo(QSize(95 * metrics.averageCharWidth(), 30 * metrics.height()));
  const QScreen* screen = dialog.screen() != nullptr ? dialog.screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) size = size.boundedTo(screen->availableGeometry().size());
  return size;
}

}  // namespace

QFileDialog* MakeFileDialog(QWidget* owner, const FileDialogSetup& setup, QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(owner);
  dialog->setObjectName(setup.name);
  dialog->setAcceptMode(mode);
  // The commands check existence themselves and ask their own overwrite question.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setDefaultSuffix(QString());
  dialog->setNameFilters(QStringList{setup.description + QStringLiteral(" (") + setup.pattern + QLatin1Char(')')} +
                         setup.moreFilters);
  dialog->setSizeGripEnabled(true);
  dialog->resize(FileDialogSize(*dialog));
  return dialog;
}

std::optional<QString> QtDialogs::Execute(QWidget* owner, const FileDialogSetup& setup,
                                          QFileDialog::AcceptMode mode) {
  const std::unique_ptr<QFileDialog> dialog(MakeFileDialog(owner, setup, mode));
  if (const auto folder = folders_.find(setup.name); folder != folders_.end()) dialog->setDirectory(folder->second);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  folders_[setup.name] = dialog->directory().absolutePath();
  if (!accepted) return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

std::optional<QString> QtDialogs::ChooseFileToOpen(QWidget* owner, const FileDialogSetup& dialog) {
  return Execute(owner, dialog, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::ChooseFileToSave(QWidget* owner, const FileDialogSetup& dialog) {
  return Execute(owner, dialog, QFileDialog::AcceptSave);
}

BoxAnswer QtDialogs::AskOkCancel(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
  return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

void QtDialogs::ShowError(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace tarnwick
