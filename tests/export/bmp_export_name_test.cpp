/*
 * Checks the name BmpExportName gives for a chosen path: .bmp and .BMP endings stay as they are,
 * and other names gain .bmp.
 */
#include <gtest/gtest.h>

#include "export/hex_file.h"

namespace tarnwick::exporting {
namespace {

TEST(BmpExportName, KeepsOnlyTheExactBmpEndingsAndAppendsBmpToEveryOtherName) {
  struct Case {
    const char* chosen;
    const char* expected;
  };
  // The end of the whole path decides, so a directory called sky.bmp does not spare the file
  // inside it.
  const Case cases[] = {
      {"sky", "sky.bmp"},
      {"sky.bmp", "sky.bmp"},
      {"sky.BMP", "sky.BMP"},
      {"sky.Bmp", "sky.Bmp.bmp"},
      {"sky.bMP", "sky.bMP.bmp"},
      {"sky.txt", "sky.txt.bmp"},
      {"/home/anne/Bilder/caf\xC3\xA9.bmp", "/home/anne/Bilder/caf\xC3\xA9.bmp"},
      {"/home/anne/sky.bmp/clouds", "/home/anne/sky.bmp/clouds.bmp"},
      {".bmp", ".bmp"},
      {"bmp", "bmp.bmp"},  // shorter than four characters: compared whole
      {"", ".bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(BmpExportName(c.chosen), c.expected);
  }
}

}  // namespace
}  // namespace tarnwick::exporting
