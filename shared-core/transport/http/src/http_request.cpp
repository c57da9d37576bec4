/*
 * Collects the parts of a request, each setter returning the object so that calls chain. Nothing
 * is checked here: first_hop() tests the method and headers when the request is sent.
 */
#include <quelt/http/http_request.hpp>

#include "header_rules.hpp"

namespace quelt::core {

HttpRequest& HttpRequest::query(std::string_view key, std::string_view value) {
  query_.emplace_back(key, value);
  return *this;
}

HttpRequest& HttpRequest::header(std::string name, std::string value) {
  // Appends without looking for the same name, so two calls give two headers.
  headers_.push_back({std::move(name), std::move(value)});
  return *this;
}

HttpRequest& HttpRequest::bearer_auth(std::string_view token) {
  return header("authorization", "Bearer " + std::string(token));
}

HttpRequest& HttpRequest::body(std::string bytes) {
  body_ = std::move(bytes);
  return *this;
}

HttpRequest& HttpRequest::json(std::string text) {
  bool typed = false;
  // Names still have the caller's spelling here, so "Content-Type" must match too. Only headers
  // added before json() are seen.
  for (const HttpHeader& header : headers_) typed = typed || ascii_case_blind_equal(header.name, "content-type");
  if (!typed) header("content-type", "application/json");
  return body(std::move(text));
}

HttpRequest& HttpRequest::total_timeout(std::chrono::milliseconds limit) {
  total_ = limit;
  return *this;
}

HttpRequest& HttpRequest::body_limit(std::uint64_t bytes) {
  body_limit_ = bytes;
  return *this;
}

HttpRequest& HttpRequest::origin_bound() {
  origin_bound_ = true;
  return *this;
}

}  // namespace quelt::core
