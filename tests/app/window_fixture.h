// The window under test: a real TForm1, shown on the offscreen platform, with scripted dialogs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QByteArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/preview_image.h"
#include "app/qt_bridge.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/files.h"

namespace tarnwick::testing {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    form = std::make_unique<TForm1>(dialogs);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  void TearDown() override { EXPECT_FALSE(dialogs.HasUnusedAnswers()) << "the script holds answers nobody asked for"; }

  template <typename Control>
  Control* Find(const char* name) const {
    auto* control = form->findChild<Control*>(QString::fromUtf8(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // Clicks a button: with the mouse when it is visible, through click() when it is hidden.
  void Click(const char* name) {
    auto* button = Find<QAbstractButton>(name);
    if (button == nullptr) return;
    if (button->isVisible()) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      button->click();
    }
  }

  QString Text(const char* editName) const { return Find<QLineEdit>(editName)->text(); }
  TImage* Image(const char* name) const { return Find<TImage>(name); }

  // A file in the test's folder holding `bytes`; its full path.
  QString WriteFile(const QString& name, const std::vector<std::uint8_t>& bytes) const {
    const QString path = folder.filePath(name);
    WriteFileBytes(ToPath(path), bytes);
    return path;
  }
  QString WriteFile(const QString& name, const std::string& text) const {
    const QString path = folder.filePath(name);
    WriteFileText(ToPath(path), text);
    return path;
  }

  // The whole file; empty when it cannot be read.
  static QByteArray ReadFile(const QString& path) { return QByteArray::fromStdString(ReadFileText(ToPath(path))); }

  // Chooses `path` in the open dialog through the "..." button.
  void Load(const QString& path) {
    dialogs.ChooseFile(path);
    Click("sbBMPFile");
  }

  // A 24 bpp picture of width x height whose pixel colours follow a simple pattern.
  QString Picture24(const QString& name, int width, int height) const {
    return WriteFile(name, BmpFile(width, height, 24, {}, [](int x, int y) {
                       return static_cast<std::uint32_t>((x * 40 % 256) << 16 | (y * 70 % 256) << 8 |
                                                         (x + y) * 30 % 256);
                     }));
  }

  QTemporaryDir folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

}  // namespace tarnwick::testing
