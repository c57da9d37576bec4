// The loopback entry point's request-head framing and reader on any bytes: no crash; the
// framing takes a prefix of the input, ends a complete head at its first blank line, stops at
// the first line feed without its carriage return or at the limit exactly, and frames the
// same whether the bytes come at once or one by one. What the reader reads is
// taken from the input as written (method, target, header names, values), and the head
// written back out reads to the same thing. The reply head written from header names and
// values taken from the input has exactly one blank line, at its end, whatever they hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_request.hpp"

namespace {

using namespace webview_shell;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string written(const HttpRequestHead& head) {
  std::string text = head.method + " " + head.target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : head.headers) text += name + ": " + value + "\r\n";
  return text + "\r\n";
}

// The first byte sets the limit, so that every state is reachable with short inputs.
void check_framing(std::string_view input) {
  using State = HttpHeadReader::State;
  const std::size_t limit = 4 + (input.empty() ? 0 : static_cast<unsigned char>(input[0]));
  HttpHeadReader whole(limit);
  const State state = whole.feed(input);
  const std::string_view head = whole.head();
  check(input.starts_with(head) && head.size() <= limit && whole.room() == limit - head.size());
  const auto blank = head.find("\r\n\r\n");
  switch (state) {
    case State::complete: check(blank == head.size() - 4); break;
    case State::bare_line_feed:
      check(blank == std::string_view::npos && input[head.size()] == '\n' && !head.ends_with('\r'));
      break;
    case State::too_large: check(blank == std::string_view::npos && head.size() == limit); break;
    case State::reading:
      check(blank == std::string_view::npos && head.size() == input.size() && head.size() < limit);
      break;
  }
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n') check(i > 0 && head[i - 1] == '\r');
  }
  HttpHeadReader trickled(limit);
  for (char byte : input) trickled.feed(std::string_view(&byte, 1));
  check(trickled.state() == state && trickled.head() == head);
}

void check_request(std::string_view input) {
  auto head = parse_http_request_head(input);
  if (!head) return;
  check(input.find(head->method) == 0);
  check(input.find(" " + head->target + " ") != std::string_view::npos);
  for (const auto& [name, value] : head->headers) {
    check(!name.empty() && input.find(name) != std::string_view::npos);
    check(input.find(value) != std::string_view::npos);
  }
  auto again = parse_http_request_head(written(*head));
  check(again.has_value());
  check(again->method == head->method && again->target == head->target && again->headers == head->headers);
}

// Header names and values are the input's pieces between NUL bytes; the first two bytes
// pick the status.
void check_response(std::string_view input) {
  if (input.size() < 2) return;
  SchemeResponse response;
  response.status =
      static_cast<std::uint16_t>(static_cast<unsigned char>(input[0]) << 8 | static_cast<unsigned char>(input[1]));
  input.remove_prefix(2);
  std::string name;
  bool have_name = false;
  for (;;) {
    auto end = input.find('\0');
    std::string_view piece = input.substr(0, end);
    if (have_name) {
      response.headers.emplace_back(std::move(name), std::string(piece));
    } else {
      name = std::string(piece);
    }
    have_name = !have_name;
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  std::string head = http_response_head(response, input.size());
  check(head.starts_with("HTTP/1.1 "));
  check(head.find("\r\n\r\n") == head.size() - 4);
  // Every line break is a CRLF pair: nothing the handler wrote can start a line of its own.
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r') check(i + 1 < head.size() && head[i + 1] == '\n');
    if (head[i] == '\n') check(i > 0 && head[i - 1] == '\r');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_framing(input);
  check_request(input);
  check_response(input);
  return 0;
}
