// Tarnwick: one window that turns BMP pictures into hex data files.
#include <QApplication>

#include "app/qt_dialogs.h"
#include "app/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application title; the error boxes carry it.
  QApplication::setApplicationName(QStringLiteral("Tarnwick"));
  tarnwick::QtDialogs dialogs;
  tarnwick::TForm1 Form1(dialogs);
  Form1.show();
  return QApplication::exec();
}
