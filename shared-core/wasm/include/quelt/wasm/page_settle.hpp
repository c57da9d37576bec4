#pragma once

// Answers to the page's calls. The page numbers each call and keeps its Promise (or, for a
// synchronous method, a slot) until the module settles it here, exactly once: resolved with
// nothing, a text or a number, or rejected with a text (never an Error object).

#include <cstdint>
#include <string_view>

namespace quelt::core {

void resolve_nothing(std::uint32_t call);
void resolve_text(std::uint32_t call, std::string_view text);
void resolve_number(std::uint32_t call, double number);
void reject_text(std::uint32_t call, std::string_view text);

// A JavaScript number as a signed 64-bit integer: truncated toward zero, NaN as 0, values
// beyond the range as its nearest bound.
std::int64_t integer_from_js(double number) noexcept;

}  // namespace quelt::core
