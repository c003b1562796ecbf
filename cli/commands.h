// The commands of tarnwick-cli. They run the same session commands as the window's buttons, so both
// programs write the same bytes and report the same texts.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "cli/command_line.h"
#include "session/job_files.h"

namespace tarnwick::cli {

// Runs every picture of the invocation, in order; one that fails is reported on `err` as
// "tarnwick-cli: FILE: MESSAGE" and the others are still done. Returns the exit status: 0 when
// every picture was done, 1 otherwise.
// The pictures are read from and the outputs written to `files`; without it, the disk.
int RunInvocation(const Invocation& invocation, std::FILE* out, std::FILE* err, std::shared_ptr<JobFiles> files);
inline int RunInvocation(const Invocation& invocation, std::FILE* out, std::FILE* err) {
  return RunInvocation(invocation, out, err, DiskFiles());
}

}  // namespace tarnwick::cli
