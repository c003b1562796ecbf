/*
 * Answers dialogs from queues filled in advance and records each question before looking for its
 * answer. Open and save dialogs share one queue, so their answers must be scripted in the order
 * the dialogs appear; OK/Cancel boxes draw on a second one.
 */
#include "tests/app/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace tarnwick::testing {

// Returns copies in the order asked, so the result stays usable after Forget().
std::vector<DialogQuestion> ScriptedDialogs::Asked(DialogQuestion::Kind kind) const {
  std::vector<DialogQuestion> matching;
  for (const DialogQuestion& q : asked_)
    if (q.kind == kind) matching.push_back(q);
  return matching;
}

std::optional<QString> ScriptedDialogs::NextFile(DialogQuestion::Kind kind, const FileDialogSetup& dialog) {
  asked_.push_back({kind, dialog.name, dialog.description + QStringLiteral(" (") + dialog.pattern + QStringLiteral(")"),
                    {}, {}});
  if (files_.empty()) {
    // Marks the test as failed but lets it run on; the empty result then acts like a cancelled
    // dialog.
    ADD_FAILURE() << "file dialog " << dialog.name.toStdString() << " shown without a scripted answer";
    return std::nullopt;
  }
  // Copied, because pop_front destroys the element.
  const FileAnswer answer = files_.front();
  files_.pop_front();
  if (!answer.chosen) return std::nullopt;
  return answer.path;
}

std::optional<QString> ScriptedDialogs::ChooseFileToOpen(QWidget*, const FileDialogSetup& dialog) {
  return NextFile(DialogQuestion::Kind::Open, dialog);
}

std::optional<QString> ScriptedDialogs::ChooseFileToSave(QWidget*, const FileDialogSetup& dialog) {
  return NextFile(DialogQuestion::Kind::Save, dialog);
}

BoxAnswer ScriptedDialogs::AskOkCancel(QWidget*, const QString& text, const QString& caption) {
  asked_.push_back({DialogQuestion::Kind::OkCancel, {}, {}, text, caption});
  if (answers_.empty()) {
    ADD_FAILURE() << "question \"" << text.toStdString() << "\" asked without a scripted answer";
    return BoxAnswer::Cancel;
  }
  const BoxAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

// Takes no answer from the script, so an unexpected error box shows up only in the record.
void ScriptedDialogs::ShowError(QWidget*, const QString& text, const QString& caption) {
  asked_.push_back({DialogQuestion::Kind::Error, {}, {}, text, caption});
}

}  // namespace tarnwick::testing
