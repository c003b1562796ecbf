// The three commands of tarnwick-cli. They load, convert and write through the very functions the
// window's buttons use, so both programs write the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include "cli/command_line.h"

namespace tarnwick::cli {

// Runs every picture of the invocation, in order; one that fails is reported on `err` as
// "tarnwick-cli: FILE: MESSAGE" and the others are still done. Returns the exit status: 0 when
// every picture was done, 1 otherwise.
int RunInvocation(const Invocation& invocation, std::FILE* out, std::FILE* err);

// The text the window's error box shows for an error: what() plus "." when its last character
// comes after "." in ASCII order.
std::string ErrorBoxText(const std::string& what);

}  // namespace tarnwick::cli
