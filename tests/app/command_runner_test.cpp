/*
 * Checks that RunCommand runs the command it is given and turns whatever that throws into a single
 * error box, so that the caller simply goes on. ScriptedDialogs stands in for the real dialogs and
 * records each question for the checks.
 */
#include "app/command_runner.h"

#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/app/scripted_dialogs.h"

namespace tarnwick {
namespace {

using testing::DialogQuestion;
using testing::ScriptedDialogs;

TEST(RunCommand, ShowsWhatACommandThrowsInTheErrorBoxAndReturns) {
  struct Case {
    const char* name;
    std::function<void()> command;
    const char* expectedText;
  };
  // An exception's own text gets a closing period, so "Stream read error" becomes "Stream read
  // error."; bad_alloc and the thrown int 42 show fixed texts instead.
  const Case cases[] = {
      {"runtime error", [] { throw std::runtime_error("Stream read error"); }, "Stream read error."},
      {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
      {"not an exception class", [] { throw 42; }, "Unknown error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;
    RunCommand(dialogs, nullptr, c.command);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    const DialogQuestion& box = dialogs.asked().front();
    EXPECT_EQ(box.kind, DialogQuestion::Kind::Error);
    EXPECT_EQ(box.caption, QStringLiteral("Tarnwick"));
    EXPECT_EQ(box.text, QString::fromUtf8(c.expectedText));
  }
}

TEST(RunCommand, ShowsNothingWhenTheCommandSucceeds) {
  ScriptedDialogs dialogs;
  bool ran = false;
  RunCommand(dialogs, nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(dialogs.asked().empty());
}

}  // namespace
}  // namespace tarnwick
