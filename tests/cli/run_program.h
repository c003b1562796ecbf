// Runs a program to its end and collects its exit status and output, for the tests and the
// benchmark of tarnwick-cli.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"

// Starts a program with posix_spawn, waits for it and hands back its exit status and what it
// wrote. The child's output goes to files instead of pipes, so a program that writes a lot on both
// streams cannot block while the caller waits; the files are read and removed once it has ended.
// Options send standard output to a file of the caller's or drop both streams. The child inherits
// the environment declared here.
extern char** environ;

namespace tarnwick::cli_testing {

struct ProgramRun {
  int exitCode = -1;  // 128 + the signal when the program was killed by one
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::filesystem::path workDir;     // empty: the caller's
  std::filesystem::path stdoutFile;  // empty: collected into ProgramRun::out
  bool discardOutput = false;        // standard output and error to /dev/null
};

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const ProgramOptions& options = {}) {
  namespace fs = std::filesystem;
  const fs::path tmp = fs::temp_directory_path();
  std::string outTemplate = (tmp / "tarnwick-run-out-XXXXXX").string();
  std::string errTemplate = (tmp / "tarnwick-run-err-XXXXXX").string();
  // Three cases in order: discarding wins over stdoutFile, and mkstemp is the fallback. It
  // replaces the XXXXXX in the template itself, so outTemplate is the real path from here on.
  const int outFd = options.discardOutput ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                    : options.stdoutFile.empty()
                        ? ::mkstemp(outTemplate.data())
                        : ::open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int errFd = options.discardOutput ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : ::mkstemp(errTemplate.data());
  if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot open the output files of a program run");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` has to be a path.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFd);
  ::close(errFd);
  ProgramRun run;
  if (spawned == 0) {
    int status = 0;
    // A signal caught by the caller can interrupt the wait; the child is then still running.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (!options.discardOutput) {
    if (options.stdoutFile.empty()) {
      run.out = testing::ReadFileText(outTemplate);
      fs::remove(outTemplate);
    }
    run.err = testing::ReadFileText(errTemplate);
    fs::remove(errTemplate);
  }
  // Thrown only now, after the descriptors are closed and the temporary files removed.
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  return run;
}

}  // namespace tarnwick::cli_testing
