/*
 * Takes scheme requests apart and carries at most one answer back for each responder. The path and
 * query are cut from the raw URI without decoding, as views into the request that last no longer
 * than its strings. SchemeResponder owns a sink that its first use empties; one destroyed or
 * overwritten while still holding it answers 500.
 */
#include <webview_shell/scheme.hpp>

#include <utility>

#include <quelt/base/ascii.hpp>
#include <quelt/base/percent_decode.hpp>

namespace webview_shell {

bool header_name_equals(std::string_view a, std::string_view b) { return quelt::core::ascii_case_blind_equal(a, b); }

// Each raw segment is decoded on its own, so a malformed escape elsewhere hides nothing.
bool has_dot_segment(std::string_view path) {
  for (;;) {
    auto end = path.find('/');
    const std::string decoded = quelt::core::percent_decode(path.substr(0, end));
    std::string_view rest(decoded);
    // An escaped slash can hide further segments: a%2F.. decodes to a/.., whose second piece is
    // found here.
    for (;;) {
      auto piece_end = rest.find('/');
      std::string_view piece = rest.substr(0, piece_end);
      if (piece == "." || piece == "..") return true;
      if (piece_end == std::string_view::npos) break;
      rest.remove_prefix(piece_end + 1);
    }
    if (end == std::string_view::npos) return false;
    path.remove_prefix(end + 1);
  }
}

std::optional<std::string_view> SchemeRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (header_name_equals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

// With host/a/b?x=1 after the scheme the path is /a/b; with a bare host it is empty.
std::string_view SchemeRequest::path() const {
  std::string_view rest(uri);
  auto scheme_end = rest.find("://");
  if (scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    auto path_start = rest.find_first_of("/?#");
    rest.remove_prefix(path_start == std::string_view::npos ? rest.size() : path_start);
  }
  return rest.substr(0, rest.find_first_of("?#"));
}

std::optional<std::string_view> SchemeRequest::query() const {
  std::string_view rest(uri);
  auto mark = rest.find('?');
  // A question mark after # belongs to the fragment: p#f?x has no query, while p? has an empty
  // one.
  if (mark == std::string_view::npos || rest.substr(0, mark).find('#') != std::string_view::npos) return std::nullopt;
  rest.remove_prefix(mark + 1);
  return rest.substr(0, rest.find('#'));
}

SchemeResponder::SchemeResponder(Sink sink) : sink_(std::move(sink)) {}

// The exchange surely empties the source, which a plain std::function move does not promise; its
// destructor then stays silent.
SchemeResponder::SchemeResponder(SchemeResponder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

SchemeResponder& SchemeResponder::operator=(SchemeResponder&& other) noexcept {
  if (this != &other) {
    if (sink_) respond(SchemeResponse{500, {}, {}});
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

SchemeResponder::~SchemeResponder() {
  if (sink_) respond(SchemeResponse{500, {}, {}});
}

void SchemeResponder::respond(SchemeResponse response) {
  // Emptied before the call, so a second respond, even from inside the sink, does nothing.
  auto sink = std::exchange(sink_, nullptr);
  if (sink) sink(std::move(response));
}

}  // namespace webview_shell
