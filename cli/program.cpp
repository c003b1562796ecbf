#include "cli/program.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "session/session.h"

namespace tarnwick::cli {

namespace {

// The help or version text on standard output; a standard output that cannot take it (a full
// disk, a closed pipe) is reported, as every other output is.
int PutStandardOutput(const std::string& text, std::FILE* out, std::FILE* err) {
  if (std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0) return 0;
  std::fprintf(err, "tarnwick-cli: standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::shared_ptr<JobFiles> files) {
  try {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    switch (parsed.action) {
      case ParsedCommandLine::Action::Help:
        return PutStandardOutput(HelpText(), out, err);
      case ParsedCommandLine::Action::Version:
        return PutStandardOutput("tarnwick-cli " TARNWICK_VERSION "\n", out, err);
      case ParsedCommandLine::Action::Run:
        return RunInvocation(parsed.invocation, out, err, std::move(files));
    }
  } catch (const UsageError& e) {
    std::fprintf(err, "tarnwick-cli: %s\nTry 'tarnwick-cli --help'.\n", e.what());
    return 2;
  } catch (...) {
    std::fprintf(err, "tarnwick-cli: %s\n", tarnwick::CurrentErrorText().c_str());
    return 1;
  }
  return 1;
}

}  // namespace tarnwick::cli
