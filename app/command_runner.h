// Runs the window's commands: an error that escapes a command ends it and is shown in a message box,
// and the program goes on. Exceptions never reach Qt's event loop.
#pragma once

#include <functional>

#include "app/dialogs.h"

namespace tarnwick {

// Runs `command`; whatever it throws is caught here and shown with dialogs.ShowError, in the text
// the session gives every error (CurrentErrorText).
void RunCommand(TDialogs& dialogs, QWidget* owner, const std::function<void()>& command) noexcept;

}  // namespace tarnwick
