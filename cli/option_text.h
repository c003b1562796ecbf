// What the option parsers share: quoting a value in a message and reading a whole number.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace tarnwick::cli {

// Appended piece by piece: "\"" + std::string(text) + "\"" draws a false -Wrestrict warning from
// g++ 12 once inlined.
inline std::string Quote(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

// A whole number of digits only (no sign) that fits an int; nullopt otherwise.
inline std::optional<int> WholeNumber(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tarnwick::cli
