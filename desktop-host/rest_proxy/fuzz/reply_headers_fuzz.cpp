// collect_reply_headers over any header lines a server could send (one "name:value" a line):
// the page sees only visible values, never the dropped names, each name's values together in
// arrival order, and nothing the server did not send.
#include <quelt/host/rest_request.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<quelt::core::HttpHeader> headers;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
  }
  const auto kept = quelt::host::collect_reply_headers(headers);
  if (kept.size() > headers.size()) std::abort();
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::string& name = kept[i].first;
    const std::string& value = kept[i].second;
    for (std::string_view dropped : {"connection", "content-length", "content-encoding", "transfer-encoding"})
      if (name == dropped) std::abort();
    for (char c : value)
      if (c != '\t' && (c < 0x20 || c > 0x7e)) std::abort();
    // A name's values come together: once another name followed, it does not come back.
    if (i > 0 && kept[i - 1].first != name) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) std::abort();
    }
    if (i == 0 || kept[i - 1].first != name) seen.push_back(name);
    const bool sent = std::any_of(headers.begin(), headers.end(),
                                  [&](const quelt::core::HttpHeader& h) { return h.name == name && h.value == value; });
    if (!sent) std::abort();
  }
  return 0;
}
