// tarnwick-cli as a function: the arguments in, the exit status out, the texts on `out` and `err`,
// the files read from and written to `files`. The native program's main and the WebAssembly
// build's run() are both this, so they cannot drift apart.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "session/job_files.h"

namespace tarnwick::cli {

// Parses `args` (without the program's name) and runs them: --help and --version print their text
// on `out`, a usage error says so on `err` (status 2), anything else runs the invocation
// (RunInvocation). Catches everything.
int RunProgram(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::shared_ptr<JobFiles> files);

}  // namespace tarnwick::cli
