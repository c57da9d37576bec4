#pragma once

// Asynchronous URI schemes: the shell hands each request to the scheme's handler with a
// responder that takes exactly one reply, later and from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webview_shell {

class App;

using Header = std::pair<std::string, std::string>;

struct SchemeRequest {
  std::string uri;  // scheme://host/path?query
  std::string method;
  std::vector<Header> headers;

  // The first value of a header, its name compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
  // The URI's path (before any '?' or '#') and its query (after the '?', before any '#').
  std::string_view path() const;
  std::optional<std::string_view> query() const;
};

struct SchemeResponse {
  std::uint16_t status = 200;
  std::vector<Header> headers;
  std::string body;
};

class SchemeResponder {
 public:
  using Sink = std::function<void(SchemeResponse)>;

  SchemeResponder() = default;
  explicit SchemeResponder(Sink sink);
  SchemeResponder(SchemeResponder&& other) noexcept;
  SchemeResponder& operator=(SchemeResponder&& other) noexcept;
  SchemeResponder(const SchemeResponder&) = delete;
  SchemeResponder& operator=(const SchemeResponder&) = delete;
  // A request dropped unanswered gets an empty 500, so the page's load never hangs.
  ~SchemeResponder();

  void respond(SchemeResponse response);

 private:
  Sink sink_;
};

using AsyncSchemeHandler = std::function<void(App& app, SchemeRequest request, SchemeResponder responder)>;

bool header_name_equals(std::string_view a, std::string_view b);

// Whether a URI path could climb out of where it is appended: a "." or ".." segment, raw or
// percent-encoded, where an encoded "/" splits the decoded text as a server that decodes the
// path sees it.
bool has_dot_segment(std::string_view path);

}  // namespace webview_shell
