#include "app/command_runner.h"

#include <exception>
#include <new>

namespace tarnwick {

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void RunCommand(TDialogs& dialogs, QWidget* owner, const std::function<void()>& command) noexcept {
  QString message;
  try {
    command();
    return;
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("Out of memory");
  } catch (const std::exception& e) {
    // Messages carry paths as the file system names them: local 8-bit bytes.
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
    message = QStringLiteral("Unknown error");
  }
  try {
    dialogs.ShowError(owner, ErrorBoxText(message), kErrorBoxCaption);
  } catch (...) {
    // Nothing is left to report with when even the box cannot be shown; the program goes on.
  }
}

}  // namespace tarnwick
