// Hundreds of load, convert and save commands in one window: the live heap must not grow with the
// number of commands (every command releases what it made), and LeakSanitizer, in the sanitizer
// build, finds nothing at exit.
#include <malloc.h>

#include <cstddef>

#include "tests/app/window_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#endif

#ifdef TARNWICK_ASAN
// From the sanitizer runtime (g++ ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tarnwick::testing {
namespace {

// Bytes the program holds on the heap now (the sanitizer's allocator keeps its own count).
std::size_t LiveHeapBytes() {
#ifdef TARNWICK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

class Soak : public WindowTest {
 protected:
  void Round(const QString& original4bpp, const QString& original24bpp, int round) {
    // Hex and BMP targets are reused: each round replaces the last round's files.
    const bool exists = round > 0;
    dialogs.Forget();  // the script's own record would otherwise grow with every round
    Load(original24bpp);
    for (const char* conversion : {"sb16colors", "sbMonochrome", "ButtonRien", "ButtonFoncé", "ButtonInversion"}) {
      Click(conversion);
    }
    Load(original4bpp);
    Click("ButtonInversion");
    for (const auto& [button, name] : {std::pair{"sbSaveOriginalHex", "original.txt"},
                                       std::pair{"sbSaveConvertedImage", "converted.txt"},
                                       std::pair{"sbSaveConvertedBMP", "converted.bmp"}}) {
      dialogs.ChooseFile(folder.filePath(QString::fromUtf8(name)));
      if (exists) dialogs.Answer(BoxAnswer::Ok);
      Click(button);
    }
    // An error on the way, handled through the error box.
    Load(broken_);
    EXPECT_EQ(dialogs.Asked(DialogQuestion::Kind::Error).size(), 1u) << "round " << round;
  }

  QString broken_;
};

TEST_F(Soak, HundredsOfCommandsLeaveTheHeapAsItWas) {
  const QString picture24 = Picture24(QStringLiteral("photo.bmp"), 64, 48);
  const QString picture4 =
      WriteFile(QStringLiteral("four.bmp"), BmpFile(13, 7, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                                                    [](int x, int y) { return static_cast<std::uint32_t>(x * y) % 4; }));
  broken_ = WriteFile(QStringLiteral("broken.bmp"), std::string("BM and nothing else"));

  constexpr int kWarmUp = 20;
  constexpr int kRounds = 300;
  for (int i = 0; i < kWarmUp; ++i) Round(picture4, picture24, i);
  const std::size_t settled = LiveHeapBytes();
  for (int i = kWarmUp; i < kRounds; ++i) Round(picture4, picture24, i);
  const std::size_t after = LiveHeapBytes();

  EXPECT_EQ(form->statusText(), QStringLiteral("The image has been saved in ") + folder.filePath("converted.bmp"));
  // A leak of even one small picture per round would add 280 x its size; allow a little slack
  // for the toolkit's caches.
  EXPECT_LT(after, settled + 64 * 1024) << "settled at " << settled << " bytes, ended at " << after;
}

}  // namespace
}  // namespace tarnwick::testing
