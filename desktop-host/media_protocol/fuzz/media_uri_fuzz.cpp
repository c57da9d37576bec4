// The "quelt-media" scheme's reading of any request URI: an id it accepts is no climb (no "."
// or ".." segment and no backslash, raw or percent-encoded), and the link call made of it stays
// on the server, under "/attachments/", as the HTTP client would send it; the thumbnail is
// asked only by a "variant=thumb" item.
#include <quelt/base/ascii.hpp>
#include <quelt/host/media_scheme.hpp>

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<std::string> url_part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::host;
  webview_shell::SchemeRequest request;
  request.uri = "quelt-media://localhost/" + std::string(reinterpret_cast<const char*>(data), size);
  request.method = "GET";
  const std::optional<MediaAsk> ask = read_media_ask(request);
  if (!ask) return 0;
  if (ask->id.empty() || ask->id.front() == '/' || webview_shell::has_dot_segment(ask->id)) std::abort();
  const std::string lower = quelt::core::ascii_lowered(ask->id);
  if (lower.find('\\') != std::string::npos || lower.find("%5c") != std::string::npos) std::abort();
  if (ask->thumbnail && request.uri.find("variant=thumb") == std::string::npos) std::abort();

  const std::string link = media_link_url("https://chat.example", *ask);
  // The HTTP client refuses a URL with a NUL before sending anything.
  if (link.find('\0') != std::string::npos) return 0;
  CURLU* url = curl_url();
  if (url != nullptr && curl_url_set(url, CURLUPART_URL, link.c_str(), CURLU_URLENCODE) == CURLUE_OK) {
    if (url_part(url, CURLUPART_HOST) != "chat.example") std::abort();
    const std::optional<std::string> path = url_part(url, CURLUPART_PATH);
    if (!path || !path->starts_with("/attachments/") || !path->ends_with("/link")) std::abort();
    const std::optional<std::string> query = url_part(url, CURLUPART_QUERY);
    if (query && (!ask->thumbnail || *query != "variant=thumb")) std::abort();
  }
  curl_url_cleanup(url);
  return 0;
}
