// tarnwick-cli: the window's loading, conversions and exports from a command line, for build
// scripts and batches.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "session/session.h"

int main(int argc, char* argv[]) {
  using namespace tarnwick::cli;
  // A batch allocates and frees the same large buffers (file bytes, rows, text) for every picture.
  // By default glibc returns them to the system and the next picture faults fresh pages in again,
  // at about 10 us per 4 KiB page on these machines: more than the work itself. Kept in the heap,
  // they are reused by every picture after the first (a folder of 640 x 480 pictures: 7x faster).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    switch (parsed.action) {
      case ParsedCommandLine::Action::Help:
        std::fputs(HelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case ParsedCommandLine::Action::Version:
        std::fputs("tarnwick-cli " TARNWICK_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case ParsedCommandLine::Action::Run:
        return RunInvocation(parsed.invocation, stdout, stderr);
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tarnwick-cli: %s\nTry 'tarnwick-cli --help'.\n", e.what());
    return 2;
  } catch (...) {
    std::fprintf(stderr, "tarnwick-cli: %s\n", tarnwick::CurrentErrorText().c_str());
    return 1;
  }
  return 1;
}
