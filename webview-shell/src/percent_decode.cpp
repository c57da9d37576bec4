/*
 * Decodes percent escapes in one pass, all or nothing: the first malformed escape discards the
 * partial output and returns the input unchanged.
 */
#include "percent_decode.hpp"

namespace webview_shell {

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "a%4" has size 3 and its '%' at 1, so 1 + 2 >= 3
    // returns it as it is.
    if (i + 2 >= text.size()) return std::string(text);
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::string(text);
    // "%41" gives 4 * 16 + 1 = 65, 'A'. Output is not scanned again, so "%2541" becomes "%41".
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace webview_shell
