// Tarnwick: one window that turns BMP pictures into hex data files. `tarnwick FILE` opens FILE as if
// it had been chosen with "...".
#include <QApplication>

#include "app/main_window.h"
#include "app/qt_dialogs.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application title; the error boxes carry it.
  QApplication::setApplicationName(QStringLiteral("Tarnwick"));
  tarnwick::QtDialogs dialogs;
  tarnwick::TForm1 Form1(dialogs);
  Form1.show();
  // Qt has taken its own options out of the arguments; the first one left names the picture.
  Form1.OpenFromCommandLine(QApplication::arguments());
  return QApplication::exec();
}
