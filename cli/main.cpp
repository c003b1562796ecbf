// tarnwick-cli: the window's loading, conversions and exports from a command line, for build
// scripts and batches.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/program.h"
#include "session/job_files.h"

int main(int argc, char* argv[]) {
  // A batch allocates and frees the same large buffers (file bytes, rows, text) for every picture.
  // By default glibc returns them to the system and the next picture faults fresh pages in again,
  // at about 10 us per 4 KiB page on these machines: more than the work itself. Kept in the heap,
  // they are reused by every picture after the first (a folder of 640 x 480 pictures: 7x faster).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tarnwick::cli::RunProgram(args, stdout, stderr, tarnwick::DiskFiles());
}
