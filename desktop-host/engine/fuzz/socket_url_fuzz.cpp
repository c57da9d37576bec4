// The realtime URL from any server URL and token (split at the first NUL): the token comes
// back whole from the query, which holds nothing but unreserved characters and %XX, and only
// an http or https server turns into ws or wss.
#include <quelt/host/engine_host.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view server = input.substr(0, split);
  const std::string_view token = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const std::string url = quelt::host::build_socket_url(server, token);
  const std::size_t query = url.rfind("/ws?token=");
  if (query == std::string::npos) std::abort();
  std::string decoded;
  for (std::size_t i = query + 10; i < url.size(); ++i) {
    if (url[i] == '%') {
      if (i + 2 >= url.size()) std::abort();
      const int high = hex_value(url[i + 1]);
      const int low = hex_value(url[i + 2]);
      if (high < 0 || low < 0) std::abort();
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      if (!unreserved(url[i])) std::abort();
      decoded += url[i];
    }
  }
  if (decoded != token) std::abort();
  const bool secure = url.starts_with("wss://");
  const bool plain = url.starts_with("ws://");
  if (secure && !server.starts_with("https://") && !server.starts_with("wss://")) std::abort();
  if (plain && !server.starts_with("http://") && !server.starts_with("ws://")) std::abort();
  return 0;
}
