/*
 * Checks the file dialogs that MakeFileDialog builds from the three setups, one for opening and
 * two for saving. The dialogs are never shown: the tests read back their options and their size
 * right after creation. The first test covers behaviour and filters, the second the starting size.
 */
#include "app/qt_dialogs.h"

#include <memory>
#include <utility>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(MakeFileDialog, SetsUpEachDialogWithItsFiltersNoSuffixAndNoQuestionsOfItsOwn) {
  struct Case {
    // Only a reference, so the setup has to outlive the table.
    const FileDialogSetup& setup;
    QFileDialog::AcceptMode mode;
    QStringList filters;
  };
  const Case cases[] = {
      {OpenDialogBMPfile, QFileDialog::AcceptOpen,
       {QStringLiteral(".bmp (*.bmp)"), QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.gif)")}},
      {SaveDialogBMP, QFileDialog::AcceptSave, {QStringLiteral(".bmp (*.bmp)")}},
      {SaveDialogHex, QFileDialog::AcceptSave, {QStringLiteral(".txt (*.txt)")}},
  };
  // Declared before the dialogs so that it outlives them: each unique_ptr deletes its dialog at
  // the end of a pass, which also takes it off the owner's list of children, and nothing is
  // deleted twice.
  QWidget owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup.name.toStdString());
    const std::unique_ptr<QFileDialog> dialog(MakeFileDialog(&owner, c.setup, c.mode));
    EXPECT_EQ(dialog->objectName(), c.setup.name);
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(dialog->acceptMode(), c.mode);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile) << "the command checks existence itself";
    EXPECT_EQ(dialog->nameFilters(), c.filters);
    EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails)) << "shown as its description";
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // With a default suffix Qt would extend a typed name that has none; without it, "picture"
    // stays "picture".
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
    EXPECT_TRUE(dialog->isSizeGripEnabled());
  }
}

// Cut names and buttons ("467…tes", "Com…") came from dialogs opened at their bare size hint.
TEST(MakeFileDialog, OpensEachDialogLargeEnoughForItsTextsAndWithinTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  const std::pair<const FileDialogSetup*, QFileDialog::AcceptMode> dialogs[] = {
      {&OpenDialogBMPfile, QFileDialog::AcceptOpen},
      {&SaveDialogBMP, QFileDialog::AcceptSave},
      {&SaveDialogHex, QFileDialog::AcceptSave},
  };
  for (const auto& [setup, mode] : dialogs) {
    SCOPED_TRACE(setup->name.toStdString());
    const std::unique_ptr<QFileDialog> dialog(MakeFileDialog(&owner, *setup, mode));
    const QSize size = dialog->size();
    // The screen limit comes last and wins over the minimum, or on a small screen the lower bound
    // could exceed the upper one checked below. For example, a hint of 900 x 400, a minimum of 700
    // x 500 and a screen of 800 x 600 give 800 x 500.
    const QSize least = dialog->sizeHint().expandedTo(kFileDialogMinimumSize).boundedTo(available.size());
    EXPECT_GE(size.width(), least.width());
    EXPECT_GE(size.height(), least.height());
    EXPECT_LE(size.width(), available.width());
    EXPECT_LE(size.height(), available.height());
  }
}

}  // namespace
}  // namespace tarnwick
