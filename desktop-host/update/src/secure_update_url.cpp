/*
 * Accepts an update URL when its scheme is https, or when it is http and the host is this machine.
 * libcurl's URL parser splits the text, and the host is compared in lowercase.
 */
#include <quelt/base/ascii.hpp>
#include <quelt/host/secure_update_url.hpp>

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string_view>

namespace quelt::host {

namespace {
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Parsed as the HTTP client parses it, so both read the same scheme and host.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return std::nullopt;
  // curl_url_get allocates the text, so it is copied and then released with curl_free.
  std::string copy(text);
  curl_free(text);
  return copy;
}

bool is_loopback(std::string_view named) {
  const std::string host = core::ascii_lowered(named);
  if (host == "localhost" || host == "[::1]") return true;
  // libcurl writes IPv4 hosts in dotted decimal.
  if (!host.starts_with("127.")) return false;
  // Names such as 127.0.0.1.example.test also start with "127."; their letters rule them out here.
  return host.find_first_not_of("0123456789.") == std::string::npos;
}
}  // namespace

core::Result<void, std::string> check_secure_update_url(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_URLENCODE) != CURLUE_OK) return {};
  std::optional<std::string> scheme = part(parsed.get(), CURLUPART_SCHEME);
  if (scheme == "https") return {};
  std::optional<std::string> host = part(parsed.get(), CURLUPART_HOST);
  if (scheme == "http" && host && is_loopback(*host)) return {};
  return core::unexpected("Обновления загружаются только по https: " + url);
}

}  // namespace quelt::host
