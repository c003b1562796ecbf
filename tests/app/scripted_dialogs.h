// Dialogs for the window tests: answers come from a script, and every question is recorded.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QString>

#include "app/dialogs.h"

namespace tarnwick::testing {

struct DialogQuestion {
  enum class Kind { Open, Save, OkCancel, Error };
  Kind kind;
  QString dialog;   // file dialogs: the dialog's name
  QString filter;   // file dialogs: "<description> (<pattern>)"
  QString text;     // boxes
  QString caption;  // boxes
};

class ScriptedDialogs final : public TDialogs {
 public:
  // The next file dialog returns `path`; CancelFile() makes it return nothing.
  void ChooseFile(const QString& path) { files_.push_back({true, path}); }
  void CancelFile() { files_.push_back({false, {}}); }
  // The next OK/Cancel question gets `answer`.
  void Answer(BoxAnswer answer) { answers_.push_back(answer); }

  // Every question asked, in order.
  const std::vector<DialogQuestion>& asked() const { return asked_; }
  std::vector<DialogQuestion> Asked(DialogQuestion::Kind kind) const;
  void Forget() { asked_.clear(); }
  // True when the script has answers that nobody asked for.
  bool HasUnusedAnswers() const { return !files_.empty() || !answers_.empty(); }

  std::optional<QString> ChooseFileToOpen(QWidget* owner, const FileDialogSetup& dialog) override;
  std::optional<QString> ChooseFileToSave(QWidget* owner, const FileDialogSetup& dialog) override;
  BoxAnswer AskOkCancel(QWidget* owner, const QString& text, const QString& caption) override;
  void ShowError(QWidget* owner, const QString& text, const QString& caption) override;

 private:
  std::optional<QString> NextFile(DialogQuestion::Kind kind, const FileDialogSetup& dialog);

  struct FileAnswer {
    bool chosen;
    QString path;
  };
  std::deque<FileAnswer> files_;
  std::deque<BoxAnswer> answers_;
  std::vector<DialogQuestion> asked_;
};

}  // namespace tarnwick::testing
