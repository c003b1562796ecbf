// Tarnwick: one window that turns BMP pictures into hex data files. `tarnwick FILE` opens FILE as if
// it had been chosen with "...".
#include <QApplication>

#include "app/main_window.h"
#include "app/program_window.h"
#include "app/qt_dialogs.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application title; the error boxes carry it.
  QApplication::setApplicationName(QStringLiteral("Tarnwick"));
  tarnwick::QtDialogs dialogs;
  tarnwick::TForm1 Form1(dialogs);
  // Qt has taken its own options out of the arguments; the first one left names the picture.
  return tarnwick::RunProgramWindow(Form1, QApplication::arguments());
}
