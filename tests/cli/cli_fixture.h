// tarnwick-cli run as a user runs it: each test in a fresh folder of its own, the program started
// there, so that pictures and outputs are named as a user would name them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/support/files.h"

namespace tarnwick::testing {

class CliTest : public ::testing::Test {
 protected:
  using ProgramOptions = cli_testing::ProgramOptions;
  using ProgramRun = cli_testing::ProgramRun;

  // A name in the test's folder, in full.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs tarnwick-cli in the test's folder.
  ProgramRun Cli(const std::vector<std::string>& args) const { return Cli(args, Options()); }
  static ProgramRun Cli(const std::vector<std::string>& args, const ProgramOptions& options) {
    return cli_testing::RunProgram(TARNWICK_CLI_PATH, args, options);
  }
  ProgramOptions Options() const {
    ProgramOptions options;
    options.workDir = dir_.path();
    return options;
  }

  // Every name in the test's folder and below it, sorted.
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) names.push_back(e.path().string());
    std::ranges::sort(names);
    return names;
  }

  static std::string CommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    return line;
  }

  // A command line refused as a whole before anything is read or written: exit status 2, the
  // reason and the hint on standard error, nothing on standard output.
  void ExpectRefusedCommandLine(const std::vector<std::string>& args, const std::string& reason) const {
    SCOPED_TRACE(CommandLine(args));
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "tarnwick-cli: " + reason + "\nTry 'tarnwick-cli --help'.\n");
    EXPECT_EQ(run.out, "");
  }

  TempDir dir_;
};

}  // namespace tarnwick::testing
