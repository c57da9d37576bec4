// What a page or another user's file name can make of a save, over any text: the suggested name
// becomes one file name of its own (no separator, NUL, control character or bidirectional
// mark, invisible format character or line or paragraph separator, not "." or "..", valid UTF-8) that the same rule leaves as it is; an attachment path is
// fetched from the server only when it starts with "/", and then as the server's URL followed
// by the path. The text is the suggested name and, after its first NUL, the path.
#include <quelt/host/save_attachment.hpp>
#include <quelt/json/utf8.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The code points of a valid UTF-8 text, in order.
template <typename Visit>
void each_code_point(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    visit(point);
    at += length;
  }
}

bool hidden_or_reordering(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::host;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view suggested = input.substr(0, split);
  const std::string_view path = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const std::string name = safe_file_name(suggested);
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    std::abort();
  if (!quelt::core::is_utf8(name)) std::abort();
  each_code_point(name, [](char32_t c) {
    if (hidden_or_reordering(c)) std::abort();
  });
  if (safe_file_name(name) != name) std::abort();

  const ServerUrl server("https://chat.example");
  auto url = attachment_url(server, path);
  if (url.has_value() != path.starts_with('/')) std::abort();
  if (url && *url != "https://chat.example" + std::string(path)) std::abort();
  return 0;
}
