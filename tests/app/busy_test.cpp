// Loads and conversions run off the window's thread. A command held on its worker (by a hook that
// waits for the test) lets the window paint, shows the busy state after a moment, and takes Cancel
// and Close; Cancel leaves the window exactly as it was, and a finished command shows its texts as
// a quick one does.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/command_worker.h"
#include "app/program_window.h"
#include "tests/app/window_fixture.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

// Holds commands on their worker until opened. A test that fails before opening it must not
// leave a worker behind for good, so it opens itself after a minute.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [this] { return open_; });
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts the paint and show events a widget receives.
class EventCounter final : public QObject {
 public:
  explicit EventCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  int shows = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

// Everything the window shows and holds that a command can change.
struct WindowState {
  QString path, width, height, format, status;
  QSize image1, image2;
  const std::uint8_t* original;   // the pictures' pixels: the same pictures, not copies
  const std::uint8_t* converted;
  bool imported, supported, convertedImported;
  QImage shot;
};

const char* const kCommandButtons[] = {"sbBMPFile",        "ButtonFoncé",          "ButtonRien",
                                       "ButtonInversion",  "sbSaveOriginalHex",    "sbMonochrome",
                                       "sb16colors",       "sbSaveConvertedImage", "sbSaveConvertedBMP"};

// Drags the file `path` onto the window and drops it there. Whether the window took the drag.
bool DropFile(QWidget* window, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &dropped);
  return true;
}

class Busy : public WindowTest {
 protected:
  void TearDown() override {
    gate_->Open();
    EXPECT_TRUE(WorkersEnd()) << "a worker is still running";
    WindowTest::TearDown();
  }

  // From now on every load and conversion waits on its worker until the gate opens.
  void HoldCommands() {
    form->SetBeforeLongCommand([gate = gate_] { gate->Wait(); });
  }

  // Runs `what` while the next command waits on its worker, once its busy state has had time to
  // show. The command's click returns only when the command has ended.
  void WhileBusy(std::function<void()> what) {
    ran_ = false;
    QTimer::singleShot(kBusyDelay + 300ms, form.get(), [this, what = std::move(what)] {
      ran_ = true;
      what();
    });
  }
  bool RanWhileBusy() const { return ran_; }

  static bool WorkersEnd() {
    return QTest::qWaitFor([] { return RunningWorkers() == 0; }, 30000);
  }

  QProgressBar* Bar() const { return Find<QProgressBar>("ProgressBar1"); }
  QPushButton* Cancel() const { return Find<QPushButton>("ButtonCancel"); }

  WindowState Observe() const {
    const auto pixels = [](const TBitmap& picture) -> const std::uint8_t* {
      return picture.Height() > 0 ? picture.ScanLine(0) : nullptr;
    };
    return {Text("EditDataBMP"),
            Text("EditWpicture"),
            Text("EditHpicture"),
            Text("EditFormatPicture"),
            form->statusText(),
            Image("Image1")->size(),
            Image("Image2")->size(),
            pixels(form->session().Original()),
            pixels(form->session().Converted()),
            form->session().Image1Imported(),
            form->session().Image1Supported(),
            form->session().Image2Imported(),
            form->grab().toImage()};
  }

  static void ExpectSame(const WindowState& actual, const WindowState& expected) {
    EXPECT_EQ(actual.path, expected.path);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.format, expected.format);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.image1, expected.image1);
    EXPECT_EQ(actual.image2, expected.image2);
    EXPECT_EQ(actual.original, expected.original);
    EXPECT_EQ(actual.converted, expected.converted);
    EXPECT_EQ(actual.imported, expected.imported);
    EXPECT_EQ(actual.supported, expected.supported);
    EXPECT_EQ(actual.convertedImported, expected.convertedImported);
    EXPECT_TRUE(actual.shot == expected.shot) << "the window looks different";
  }

  // The busy state: the bar and Cancel shown, every command but Close refused, the boxes read-only.
  void ExpectBusy(bool busy) const {
    EXPECT_EQ(Bar()->isVisible(), busy);
    EXPECT_EQ(Cancel()->isVisible(), busy);
    for (const char* name : kCommandButtons) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Find<QWidget>(name)->isEnabled(), !busy);
    }
    EXPECT_TRUE(Find<QWidget>("sbClose")->isEnabled());
    for (const char* edit : {"EditDataBMP", "EditWpicture", "EditHpicture", "EditFormatPicture"}) {
      SCOPED_TRACE(edit);
      EXPECT_EQ(Find<QLineEdit>(edit)->isReadOnly(), busy);
    }
  }

  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();

 private:
  bool ran_ = false;
};

TEST_F(Busy, ALongLoadPaintsTheWindowShowsTheBusyStateAndThenTheTextsOfAQuickOne) {
  const QString path = Picture24(QStringLiteral("slow.bmp"), 40, 30);
  const QImage before = form->grab().toImage();
  EventCounter bar(Bar());
  HoldCommands();
  WhileBusy([&] {
    ExpectBusy(true);
    EXPECT_EQ(Text("EditDataBMP"), path) << "the path box shows the file being read, as it did";
    EXPECT_TRUE(form->statusText().isEmpty());
    EXPECT_FALSE(form->session().Image1Imported());
    EXPECT_GT(bar.paints, 0) << "the event loop paints while the command runs";
    const QImage shot = form->grab().toImage();
    // The window as it was, but for the busy state's controls at the status line's right end.
    const QRect client(0, 0, shot.width(), shot.height() - 19);
    EXPECT_TRUE(shot.copy(client) != before.copy(client)) << "the buttons are shown disabled";
    for (const char* unchanged : {"Label1", "PanelImage1", "PanelImage2"}) {
      SCOPED_TRACE(unchanged);
      const QWidget* control = Find<QWidget>(unchanged);
      const QRect area(control->mapTo(form.get(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(shot.copy(area) == before.copy(area));
    }
    const QRect barArea(Bar()->mapTo(form.get(), QPoint(0, 0)), Bar()->size());
    EXPECT_TRUE(shot.copy(barArea) != before.copy(barArea)) << "the progress bar is drawn";
    gate_->Open();
  });
  Load(path);
  EXPECT_TRUE(RanWhileBusy());
  ExpectBusy(false);
  EXPECT_EQ(Text("EditWpicture"), QStringLiteral("40"));
  EXPECT_EQ(Text("EditHpicture"), QStringLiteral("30"));
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 40x30 px in 24 bits per pixel format."));
  EXPECT_EQ(Image("Image1")->size(), QSize(40, 30));
  EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
}

TEST_F(Busy, AQuickCommandNeverShowsTheBusyState) {
  EventCounter bar(Bar());
  Load(Picture24(QStringLiteral("quick.bmp"), 8, 8));
  Click("sbMonochrome");
  EXPECT_EQ(bar.shows, 0);
  ExpectBusy(false);
  EXPECT_EQ(form->statusText(), QStringLiteral("The original picture in 24 bpp format has been converted in 1 bpp format."));
}

TEST_F(Busy, CancelLeavesTheWindowExactlyAsItWasBeforeTheCommand) {
  const QString first = Picture24(QStringLiteral("first.bmp"), 30, 20);
  const QString second = Picture24(QStringLiteral("second.bmp"), 50, 10);
  Load(first);
  Click("sb16colors");
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

  struct Case {
    const char* name;
    std::function<void()> command;
    std::function<void()> cancel;
  };
  const auto clickCancel = [this] { QTest::mouseClick(Cancel(), Qt::LeftButton); };
  const auto pressEscape = [this] { QTest::keyClick(form.get(), Qt::Key_Escape); };
  const auto load = [&] {
    dialogs.ChooseFile(second);
    Find<QAbstractButton>("sbBMPFile")->click();
  };
  const auto drop = [&] { EXPECT_TRUE(DropFile(form.get(), second)); };
  const auto convert = [this] { Find<QAbstractButton>("sbMonochrome")->click(); };
  const auto invert = [this] { Find<QAbstractButton>("ButtonInversion")->click(); };
  const Case cases[] = {
      {"a load through the open dialog, Cancel clicked", load, clickCancel},
      {"a dropped file, Escape pressed", drop, pressEscape},
      {"the monochrome conversion, Cancel clicked", convert, clickCancel},
      {"the inversion, Escape pressed", invert, pressEscape},
  };
  HoldCommands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowState before = Observe();
    dialogs.Forget();
    WhileBusy([&] {
      ExpectBusy(true);
      c.cancel();
    });
    c.command();
    EXPECT_TRUE(RanWhileBusy());
    ExpectBusy(false);
    ExpectSame(Observe(), before);
    EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
  }

  // The cancelled commands finish on their workers and drop what they made.
  gate_->Open();
  const WindowState cancelled = Observe();
  ASSERT_TRUE(WorkersEnd());
  QCoreApplication::processEvents();
  ExpectSame(Observe(), cancelled);

  // The window goes on as before.
  Load(second);
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 50x10 px in 24 bits per pixel format."));
  Click("sbMonochrome");
  EXPECT_EQ(form->statusText(), QStringLiteral("The original picture in 24 bpp format has been converted in 1 bpp format."));
}

TEST_F(Busy, NoOtherCommandRunsWhileOneIsBusy) {
  const QString first = Picture24(QStringLiteral("first.bmp"), 30, 20);
  const QString other = Picture24(QStringLiteral("other.bmp"), 7, 7);
  HoldCommands();
  WhileBusy([&] {
    // Any dialog asked here would fail the test: the script holds no answer.
    for (const char* button : kCommandButtons) Click(button);
    EXPECT_FALSE(DropFile(form.get(), other)) << "the window takes no drop while busy";
    form->OpenFromCommandLine({QStringLiteral("tarnwick"), other});
    gate_->Open();
  });
  Load(first);
  EXPECT_TRUE(RanWhileBusy());
  EXPECT_EQ(dialogs.asked().size(), 1u) << "only the load's own open dialog";
  EXPECT_EQ(Text("EditDataBMP"), first);
  EXPECT_EQ(form->statusText(), QStringLiteral("Imported image: 30x20 px in 24 bits per pixel format."));
  EXPECT_FALSE(form->session().Image2Imported()) << "no conversion ran";
}

TEST_F(Busy, AnErrorOnTheWorkerEndsTheCommandInTheErrorBox) {
  const QString good = Picture24(QStringLiteral("good.bmp"), 12, 6);
  Load(good);
  const WindowState before = Observe();
  form->SetBeforeLongCommand([] { throw std::runtime_error("The worker failed"); });
  const QString other = Picture24(QStringLiteral("other.bmp"), 7, 7);
  Load(other);
  const std::vector<DialogQuestion> errors = dialogs.Asked(DialogQuestion::Kind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("The worker failed."));
  EXPECT_EQ(errors[0].caption, QStringLiteral("Tarnwick"));
  // As any failed load: only the path box changed.
  EXPECT_EQ(Text("EditDataBMP"), other);
  EXPECT_EQ(form->statusText(), before.status);
  EXPECT_EQ(form->originalPicture().Width(), 12);
}

TEST_F(Busy, CloseDuringALongLoadClosesAtOnceAndTheWorkerNeverTouchesTheWindowAgain) {
  const QString path = Picture24(QStringLiteral("slow.bmp"), 40, 30);
  HoldCommands();
  WhileBusy([&] { Click("sbClose"); });
  Load(path);
  EXPECT_TRUE(RanWhileBusy());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->session().Image1Imported());
  EXPECT_TRUE(dialogs.Asked(DialogQuestion::Kind::Error).empty());
  // The window is gone before its worker ends; the worker must find nothing to deliver to.
  form.reset();
  gate_->Open();
  EXPECT_TRUE(WorkersEnd());
  QCoreApplication::processEvents();
}

TEST_F(Busy, ClosingDuringALoadEndsTheProgramWithoutWaitingForTheWorker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString path = Picture24(QStringLiteral("slow.bmp"), 40, 30);
  EXPECT_EXIT(
      {
        // A load that never ends by itself: waiting for it would take a minute and then abort.
        form->SetBeforeLongCommand([] {
          std::this_thread::sleep_for(60s);
          std::abort();
        });
        QTimer::singleShot(kBusyDelay + 300ms, form.get(), [this] {
          if (Bar()->isVisible() && form->isVisible()) Click("sbClose");
        });
        RunProgramWindow(*form, {QStringLiteral("tarnwick"), path});
        std::_Exit(3);  // the program went on although a worker runs
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwick::testing
