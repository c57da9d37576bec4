#pragma once

#include <string>
#include <string_view>

namespace quelt::core {

// `bytes` as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// `bytes` as lossy_utf8 gives them, without the characters a name never shows (controls,
// invisible format characters, line and paragraph separators) or that reorder how the text
// around it displays (the direction marks, embeddings, overrides and isolates).
std::string shown_name(std::string_view bytes);

// The system's description of an errno value, as "<message> (os error <n>)".
std::string os_error_text(int error);

}  // namespace quelt::core
