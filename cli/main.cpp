// tarnwick-cli: the window's loading, conversions and exports from a command line, for build
// scripts and batches.
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "session/session.h"

namespace {

// The help or version text on standard output; a standard output that cannot take it (a full
// disk, a closed pipe) is reported, as every other output is.
int PutStandardOutput(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "tarnwick-cli: standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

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
        return PutStandardOutput(HelpText());
      case ParsedCommandLine::Action::Version:
        return PutStandardOutput("tarnwick-cli " TARNWICK_VERSION "\n");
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
