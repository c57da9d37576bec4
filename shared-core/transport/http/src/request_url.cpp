/*
 * Hands URL text to libcurl's parser, lets it edit or resolve the URL, and copies the answer out
 * as a std::string, so no libcurl handle outlives a call. Text that does not parse becomes a null
 * handle in parse, which each caller tests before it reads components through part. Failure then
 * shows as a builder error, nullopt or false.
 */
#include "request_url.hpp"

#include "header_rules.hpp"

#include <curl/curl.h>

#include <memory>

namespace quelt::core {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  // A component the URL does not have is an error code too, so it also ends as nullopt.
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

UrlHandle parse(const std::string& text) {
  // libcurl reads a C string: a URL with a NUL would lose what follows it.
  if (text.find('\0') != std::string::npos) return nullptr;
  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE) != CURLUE_OK) return nullptr;
  return url;
}

}  // namespace

Result<std::string, HttpError> request_url(const HttpRequest& request) {
  UrlHandle url = parse(request.url());
  if (!url) return unexpected(HttpError(HttpError::Builder));
  for (const auto& [key, value] : request.query_pairs()) {
    // Encoded here and appended without CURLU_URLENCODE, or the percent signs would be encoded
    // again. The value "a b&c" under q becomes q=a+b%26c.
    std::string pair = form_encode(key) + "=" + form_encode(value);
    if (curl_url_set(url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY) != CURLUE_OK) {
      return unexpected(HttpError(HttpError::Builder));
    }
  }
  std::optional<std::string> text = part(url.get(), CURLUPART_URL);
  if (!text) return unexpected(HttpError(HttpError::Builder));
  std::optional<std::string> scheme = part(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return unexpected(HttpError(HttpError::Builder, *text));
  return std::move(*text);
}

std::optional<std::string> resolve_location(const std::string& base, std::string_view location) {
  UrlHandle url = parse(base);
  std::string target(location);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, target.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return std::nullopt;
  }
  return part(url.get(), CURLUPART_URL);
}

bool is_http_url(const std::string& url) {
  UrlHandle parsed = parse(url);
  std::optional<std::string> scheme = parsed ? part(parsed.get(), CURLUPART_SCHEME) : std::nullopt;
  return scheme && (*scheme == "http" || *scheme == "https");
}

bool same_origin(const std::string& a, const std::string& b) {
  UrlHandle first = parse(a);
  UrlHandle second = parse(b);
  if (!first || !second) return false;
  for (CURLUPart which : {CURLUPART_SCHEME, CURLUPART_HOST}) {
    auto x = part(first.get(), which);
    auto y = part(second.get(), which);
    if (!x || !y || ascii_lowered(*x) != ascii_lowered(*y)) return false;
  }
  return part(first.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) ==
         part(second.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

}  // namespace quelt::core
