/*
 * Reads request heads and writes response heads for the loopback entry point. HttpHeadReader
 * collects bytes until a head is whole, parse_http_request_head then splits it, and
 * http_response_head produces the text that precedes the reply's body. Parsing is strict: a
 * deviation gives an error and no partly filled request.
 */
#include "http_request.hpp"

#include <quelt/base/ascii.hpp>

#include <string>

namespace webview_shell {

namespace {
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Tab is let through because header values may contain it. The unsigned cast matters where char is
// signed: bytes from 0x80 up would otherwise be negative and count as controls.
bool has_control(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
  }
  return false;
}

std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    // A code without an entry still needs some text here, so the status line keeps its three
    // parts.
    default: return "Status";
  }
}
}  // namespace

// Works byte by byte on what has been stored, so the result is the same however the network splits
// the head. Once the state has left reading, further calls change nothing.
HttpHeadReader::State HttpHeadReader::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (state_ != State::reading) break;
    if (c == '\n' && (bytes_.empty() || bytes_.back() != '\r')) {
      state_ = State::bare_line_feed;
      break;
    }
    bytes_.push_back(c);
    // Tested before the limit, so a head of exactly max_bytes_ that ends in its blank line is
    // complete and not too large.
    if (bytes_.ends_with("\r\n\r\n")) {
      state_ = State::complete;
    } else if (bytes_.size() >= max_bytes_) {
      state_ = State::too_large;
    }
  }
  return state_;
}

Result<HttpRequestHead> parse_http_request_head(std::string_view head) {
  auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return unexpected(std::string("incomplete request head"));
  std::string_view line = head.substr(0, line_end);
  auto first_space = line.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target has 6 - 3 - 1 = 2 characters. A
  // surplus space ends up inside the target, where the check below refuses it.
  auto last_space = line.rfind(' ');
  if (first_space == std::string_view::npos || first_space == last_space) {
    return unexpected(std::string("malformed request line"));
  }
  HttpRequestHead request;
  request.method = std::string(line.substr(0, first_space));
  request.target = std::string(line.substr(first_space + 1, last_space - first_space - 1));
  std::string_view version = line.substr(last_space + 1);
  // The target must begin with a slash, which rules out the absolute form and "*".
  if (!quelt::core::is_token(request.method) || request.target.empty() || request.target.front() != '/' ||
      has_control(request.target) || request.target.find(' ') != std::string::npos ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return unexpected(std::string("malformed request line"));
  }
  std::string_view rest = head.substr(line_end + 2);
  for (;;) {
    auto end = rest.find("\r\n");
    if (end == std::string_view::npos) return unexpected(std::string("incomplete request head"));
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    // The blank line is the one way out of the loop with success; text that runs out before it is
    // an incomplete head.
    if (field.empty()) break;
    // Only the first colon separates, so in "Host: localhost:80" the value keeps its own colon.
    auto colon = field.find(':');
    if (colon == std::string_view::npos || !quelt::core::is_token(field.substr(0, colon)) || has_control(field)) {
      return unexpected(std::string("malformed header"));
    }
    request.headers.emplace_back(std::string(field.substr(0, colon)), std::string(trim(field.substr(colon + 1))));
  }
  return request;
}

// The length is passed separately from the response, so the caller decides what is announced
// whether or not a body follows, as for HEAD.
std::string http_response_head(const SchemeResponse& response, std::size_t content_length) {
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason_phrase(response.status)) + "\r\n";
  for (const auto& [name, value] : response.headers) {
    // The loopback entry point frames the body itself and grants no other origin access.
    if (header_name_equals(name, "content-length") || header_name_equals(name, "connection") ||
        header_name_equals(name, "transfer-encoding") || header_name_equals(name, "access-control-allow-origin")) {
      continue;
    }
    // A line break in a name or value would end the header early and let the remainder pass as
    // another header, so such a header is left out.
    if (has_control(name) || has_control(value)) continue;
    head += name + ": " + value + "\r\n";
  }
  head += "Content-Length: " + std::to_string(content_length) + "\r\nConnection: close\r\n\r\n";
  return head;
}

}  // namespace webview_shell
