#include "app/command_runner.h"

#include <string_view>

#include "session/session.h"
#include "session/texts.h"

namespace tarnwick {

void RunCommand(TDialogs& dialogs, QWidget* owner, const std::function<void()>& command) noexcept {
  try {
    try {
      command();
    } catch (...) {
      // Messages carry paths as the file system names them: local 8-bit bytes.
      constexpr std::string_view caption = texts::kErrorCaption;
      dialogs.ShowError(owner, QString::fromLocal8Bit(CurrentErrorText()),
                        QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    }
  } catch (...) {
    // Nothing is left to report with when even the box cannot be shown; the program goes on.
  }
}

}  // namespace tarnwick
