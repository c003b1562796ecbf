// The program's life with its window: shown, the picture named on the command line opened, the
// event loop run until the window closes.
#pragma once

#include <QStringList>

namespace tarnwick {

class TForm1;

// Shows `form`, opens the picture `arguments` name (as TForm1::OpenFromCommandLine does) from
// within the event loop, so that the window paints first and takes Close during the load, and runs
// the loop until the window closes. Returns the loop's exit code. When a command abandoned at Close
// still runs on its worker, the process ends here (std::quick_exit) instead of waiting for it.
int RunProgramWindow(TForm1& form, const QStringList& arguments);

}  // namespace tarnwick
