#pragma once

#include <string>
#include <string_view>

namespace quelt::core {

// `bytes` as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The system's description of an errno value, as "<message> (os error <n>)".
std::string os_error_text(int error);

}  // namespace quelt::core
