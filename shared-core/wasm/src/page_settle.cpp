#include <quelt/wasm/page_settle.hpp>

#include <cmath>
#include <limits>

extern "C" {
// bindings.js: kind 0 nothing, 1 a text, 2 a number, 3 a rejection with the text.
void quelt_js_settle(std::uint32_t call, int kind, const char* text, std::size_t size, double number);
}

namespace quelt::core {

void resolve_nothing(std::uint32_t call) { quelt_js_settle(call, 0, nullptr, 0, 0); }
void resolve_text(std::uint32_t call, std::string_view text) { quelt_js_settle(call, 1, text.data(), text.size(), 0); }
void resolve_number(std::uint32_t call, double number) { quelt_js_settle(call, 2, nullptr, 0, number); }
void reject_text(std::uint32_t call, std::string_view text) { quelt_js_settle(call, 3, text.data(), text.size(), 0); }

std::int64_t integer_from_js(double number) noexcept {
  if (std::isnan(number)) return 0;
  // 2^63 is exact as a double; every double below it in magnitude converts without overflow.
  constexpr double bound = 9223372036854775808.0;
  if (number >= bound) return std::numeric_limits<std::int64_t>::max();
  if (number <= -bound) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

}  // namespace quelt::core
