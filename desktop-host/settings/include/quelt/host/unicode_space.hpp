#pragma once

// Trimming Unicode white space (the White_Space property) at both ends of UTF-8 text.

#include <string_view>

namespace quelt::host {

// The text without white space at either end; bytes that are not UTF-8 are never trimmed.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace quelt::host
