#include "app/program_window.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QTimer>

#include "app/command_worker.h"
#include "app/main_window.h"

namespace tarnwick {

int RunProgramWindow(TForm1& form, const QStringList& arguments) {
  form.show();
  QTimer::singleShot(0, &form, [&form, arguments] { form.OpenFromCommandLine(arguments); });
  const int code = QApplication::exec();
  // An abandoned worker holds only its own copy of the session and would drop its result; the
  // user closed the window, so nothing is left to wait for. The window wrote nothing buffered.
  if (RunningWorkers() > 0) {
    std::fflush(nullptr);
    std::quick_exit(code);
  }
  return code;
}

}  // namespace tarnwick
