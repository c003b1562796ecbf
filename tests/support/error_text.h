// The text of the error a call throws, for tests that compare it word for word.
#pragma once

#include <exception>
#include <string>

namespace tarnwick::testing {

// what() of the `Error` that `action` throws, or "no error". An exception of another type is not
// caught: the test then fails on it.
template <typename Error = std::exception, typename Action>
std::string ErrorText(Action&& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace tarnwick::testing
