// The checks an update offer passes before anything is fetched or kept, over any text: the
// URL rule lets through no URL that the HTTP client would fetch over plain http from another
// host than this one, and a manifest's digest text matches a computed digest only when it is
// that digest in either case.
#include <quelt/host/hex_digest.hpp>
#include <quelt/host/secure_update_url.hpp>

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// The scheme and host of the URL as the HTTP client reads it, when it reads it.
bool plain_http_elsewhere(const std::string& text) {
  CURLU* url = curl_url();
  bool elsewhere = false;
  if (url != nullptr && curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_URLENCODE) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      const std::string h = lower(host);
      const bool loopback = h == "localhost" || h == "[::1]" ||
                            (h.starts_with("127.") && h.find_first_not_of("0123456789.") == std::string::npos);
      elsewhere = std::string_view(scheme) == "http" && !loopback;
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(url);
  return elsewhere;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::host;
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (check_secure_update_url(text) && plain_http_elsewhere(text)) std::abort();

  std::string computed;
  hex_digest({data, size}, computed);
  if (!same_hex_digest(computed, computed) || !same_hex_digest(computed, lower(computed))) std::abort();
  std::string upper = computed;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (!same_hex_digest(computed, upper)) std::abort();
  if (same_hex_digest(computed, text) && lower(text) != computed) std::abort();
  return 0;
}
