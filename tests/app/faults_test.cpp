// Faults on disk while saving, through the real window: each one shows the error box with a text
// that says what went wrong, keeps the status line, leaves an existing file alone, and the next
// command works. Tests run as root, so only faults that stop root too are used.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <QDir>
#include <QFile>

#include "app/qt_bridge.h"
#include "export/hex_file.h"
#include "files/file_output.h"

#include "tests/app/window_fixture.h"
#include "tests/support/safe_replace.h"

namespace tarnwick::testing {
namespace {

// A file that even root cannot open for writing: an immutable file where the file system allows
// it, else a kernel file that refuses writes. Empty when this machine offers neither.
class UnreplaceableFile {
 public:
  explicit UnreplaceableFile(const QString& candidate) {
    QFile file(candidate);
    if (file.open(QIODevice::WriteOnly)) {
      file.write("keep me\r\n");
      file.close();
      if (SetImmutable(candidate, true) && !Writable(candidate)) {
        path_ = candidate;
        immutable_ = true;
        return;
      }
    }
    for (const char* system : {"/sys/kernel/notes", "/proc/version"}) {
      if (QFile::exists(QString::fromUtf8(system)) && !Writable(QString::fromUtf8(system))) {
        path_ = QString::fromUtf8(system);
        return;
      }
    }
  }
  ~UnreplaceableFile() {
    if (immutable_) SetImmutable(path_, false);
  }
  UnreplaceableFile(const UnreplaceableFile&) = delete;
  UnreplaceableFile& operator=(const UnreplaceableFile&) = delete;

  const QString& path() const { return path_; }

 private:
  static bool Writable(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  static bool SetImmutable(const QString& path, bool on) { return testing::SetImmutable(ToPath(path), on); }

  QString path_;
  bool immutable_ = false;
};

class Faults : public WindowTest {
 protected:
  // Saves through `button`, choosing `path`, confirming an overwrite when the window asks.
  void SaveConfirming(const char* button, const QString& path, bool confirm) {
    dialogs.ChooseFile(path);
    if (confirm) dialogs.Answer(BoxAnswer::Ok);
    Click(button);
  }
};

TEST_F(Faults, EveryWriterReportsADiskFaultKeepsTheStatusLineAndGoesOn) {
  Load(Picture24(QStringLiteral("picture.bmp"), 9, 5));
  Click("sbMonochrome");
  const QString status = form->statusText();

  // The BMP export adds ".bmp" to other names, so its full-disk target is a link with that name.
  const QString fullDisk = folder.filePath(QStringLiteral("full.bmp"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), fullDisk));
  const UnreplaceableFile locked(folder.filePath(QStringLiteral("locked.bmp")));
  // Named like a BMP file, so that the BMP export's name rule keeps the name.
  const QString folderTarget = folder.filePath(QStringLiteral("folder.bmp"));
  ASSERT_TRUE(QDir().mkpath(folderTarget));

  struct Target {
    const char* name;
    QString path;
    const char* failed;  // "create" or "write"
    const char* reason;  // the system's reason; empty: it depends on the machine
  };
  std::vector<Target> targets = {
      {"a folder that does not exist", folder.filePath(QStringLiteral("missing/out.bmp")), "create",
       "No such file or directory"},
      {"a folder", folderTarget, "create", "Is a directory"},
      {"a full disk", fullDisk, "write", "No space left on device"},
  };
  if (!locked.path().isEmpty()) targets.push_back({"a file that cannot be replaced", locked.path(), "create", ""});
  const QByteArray lockedBefore = locked.path().isEmpty() ? QByteArray() : ReadFile(locked.path());

  for (const char* button : {"sbSaveOriginalHex", "sbSaveConvertedImage", "sbSaveConvertedBMP"}) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(button) + " onto " + t.name);
      // The window asks before replacing a file (not a folder) of the name it will write.
      const std::string written = std::string(button) == "sbSaveConvertedBMP"
                                      ? exporting::BmpExportName(t.path.toStdString())
                                      : t.path.toStdString();
      dialogs.Forget();
      SaveConfirming(button, t.path, FileExists(std::filesystem::path(written)));
      const std::vector<DialogQuestion> errors = dialogs.Asked(DialogQuestion::Kind::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].caption, QStringLiteral("Tarnwick"));
      // The file the user chose, what failed, and why.
      const std::string says = "Cannot " + std::string(t.failed) + " file \"" + written + "\". ";
      if (*t.reason != '\0') {
        EXPECT_EQ(errors[0].text.toStdString(), says + t.reason + ".");
      } else {
        EXPECT_TRUE(errors[0].text.toStdString().starts_with(says)) << errors[0].text.toStdString();
        EXPECT_GT(errors[0].text.toStdString().size(), says.size() + 1) << "no reason given";
      }
      EXPECT_EQ(form->statusText(), status);
    }
  }
  if (!locked.path().isEmpty()) {
    EXPECT_EQ(ReadFile(locked.path()), lockedBefore);
  }

  const QString fine = folder.filePath(QStringLiteral("fine.txt"));
  dialogs.ChooseFile(fine);
  Click("sbSaveConvertedImage");
  EXPECT_EQ(form->statusText(), QStringLiteral("The converted image has been saved in HEX file: ") + fine);
  EXPECT_TRUE(ReadFile(fine).startsWith("Hex file extracted from file: "));
}

TEST_F(Faults, EverySaveReplacesAFileOnlyOnceTheNewOneIsComplete) {
  Load(Picture24(QStringLiteral("picture.bmp"), 24, 24));
  Click("ButtonRien");  // a converted picture as large as the original
  struct Writer {
    const char* button;
    const char* extension;
  };
  for (const Writer& w : {Writer{"sbSaveOriginalHex", ".txt"}, Writer{"sbSaveConvertedImage", ".txt"},
                          Writer{"sbSaveConvertedBMP", ".bmp"}}) {
    SCOPED_TRACE(w.button);
    // Saves as the user does, confirming when the window asks; the error box's text, if any.
    const auto save = [&](const std::filesystem::path& target) {
      dialogs.Forget();
      SaveConfirming(w.button, QString::fromStdString(target.string()), FileExists(target));
      const std::vector<DialogQuestion> errors = dialogs.Asked(DialogQuestion::Kind::Error);
      return errors.empty() ? std::string() : errors[0].text.toStdString();
    };
    const std::filesystem::path dir = ToPath(folder.path()) / w.button;
    std::filesystem::create_directory(dir);
    const std::filesystem::path reference = dir / (std::string("reference") + w.extension);
    ASSERT_EQ(save(reference), "");
    ExpectSafeReplace(dir, w.extension, ReadFileText(reference), save);
  }
}

}  // namespace
}  // namespace tarnwick::testing
