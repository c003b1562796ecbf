// Runs the window's commands: an error that escapes a command ends it and is shown in a message box,
// and the program goes on. Exceptions never reach Qt's event loop.
#pragma once

#include <functional>

#include <QString>

#include "app/dialogs.h"

namespace tarnwick {

// The title of the error box.
inline const QString kErrorBoxCaption = QStringLiteral("Tarnwick");

// The text of the error box for an error's message: the message, plus "." when its last character
// comes after "." in character-code order (so ".", "!", ")" or a blank ending gets none).
QString ErrorBoxText(const QString& message);

// Runs `command`; whatever it throws is caught here and shown with dialogs.ShowError.
void RunCommand(TDialogs& dialogs, QWidget* owner, const std::function<void()>& command) noexcept;

}  // namespace tarnwick
