#include <quelt/process/lossy_text.hpp>

#include <quelt/json/utf8.hpp>

#include <cstring>

namespace quelt::core {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `rest`, or 0.
std::size_t valid_sequence(std::string_view rest) {
  if (static_cast<unsigned char>(rest.front()) < 0x80) return 1;
  const int length = utf8_sequence_length(rest.data(), rest.data() + rest.size());
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = valid_sequence(bytes);
    if (length == 0) {
      text.append(replacement);
      length = 1;
    } else {
      text.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace quelt::core
