#pragma once

#include <string_view>

namespace quelt::core {

// Ends the process at once for a set-up failure: the text and a line end on the standard
// error stream, exit status 101.
[[noreturn]] void fatal_stop(std::string_view text);

}  // namespace quelt::core
