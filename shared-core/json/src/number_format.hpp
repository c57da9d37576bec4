#pragma once

// The shortest round-trip text of a double written through a pointer, for the writer's output.

#include <cstddef>

namespace quelt::core::json_detail {

// Enough for the longest text: "-1.2345678901234567e-308" and "-0.00001234567890123456".
constexpr std::size_t shortest_double_room = 32;

// Writes the text of a finite `value` at `at`, which has shortest_double_room bytes of room;
// returns the end of the text.
char* put_shortest_double(char* at, double value);

}  // namespace quelt::core::json_detail
