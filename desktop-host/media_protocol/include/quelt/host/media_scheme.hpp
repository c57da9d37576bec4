#pragma once

// The "quelt-media" scheme: the web view loads attachments by id, and the host adds the
// user's token. Each request makes a fresh link call to the server ("/attachments/<id>/link",
// with the bearer media token) and then fetches at most 4 MiB of the linked file with one
// byte range (upstream_range). Nothing is cached or retried. Both calls end within one total
// time limit, and no reply is read beyond its limit (a link reply 64 kB, a file reply the span
// asked for and 64 kB).
//
// The id is the URI's path without its leading "/"s, used verbatim; the query's first
// "variant=" item asks for the thumbnail when it is exactly "thumb". Replies, in this order
// of checks:
//   404  no id left, or an id with a "." or ".." segment or a backslash (raw or percent-encoded):
//        nothing is asked of the server
//   401  no media token held
//   416  a Range whose end lies before its start: nothing is asked of the server
//   502  the link call failed (transport, 400-599, a body that is no LinkResponse, past its
//        limits), the link's "url" is not a path on the server (it must begin with one "/"),
//        the file call failed before its body was in or went past its limits, or it answered a
//        range that does not begin at 0 with the whole file (200); each of these also goes to
//        the warnings as a refusal, with the URI and the failure text but never the token
//   206  a whole file (200) longer than the span asked from its start: the span of it, with
//        "content-range: bytes 0-<last>/<its content-length, else *>"
//   else the file call's status, "access-control-allow-origin: *", "accept-ranges: bytes",
//        the upstream's first content-type, content-range and content-length, and its body.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/http/http_client.hpp>
#include <webview_shell/scheme.hpp>

namespace quelt::host {

// A diagnostic event of level warning: where it comes from, a fixed message and its fields.
struct MediaWarning {
  std::string target;   // "quelt_desktop::media_protocol"
  std::string message;  // "media protocol: refusing"
  std::string uri;
  std::string error;
};
// The program installs none, so refusals are written nowhere; tests look at them.
using MediaWarnings = std::function<void(const MediaWarning&)>;

// A body-less reply: the status and "access-control-allow-origin: *".
webview_shell::SchemeResponse empty_response(std::uint16_t status);

// What a request asks the server for: the attachment id (the URI's path without its leading
// "/"s, verbatim) and whether the query's first "variant=" item is exactly "thumb".
struct MediaAsk {
  std::string id;
  bool thumbnail = false;
};
// None when no id is left or the id has a "." or ".." segment or a backslash (raw
// or percent-encoded).
std::optional<MediaAsk> read_media_ask(const webview_shell::SchemeRequest& request);
// The link call for it: "<server>/attachments/<id>/link", with "?variant=thumb" for the
// thumbnail.
std::string media_link_url(std::string_view server, const MediaAsk& ask);

// What one request is served from: the client, the server URL and the media token (none
// before sign-in) as they were when the request arrived, and where refusals are told.
struct MediaSources {
  core::HttpClient client;
  std::string server;
  std::optional<std::string> token;
  MediaWarnings warnings;
};
// The sources with the server URL and the token read now.
MediaSources media_sources(const core::HttpClient& client, const ServerUrl& server, const MediaToken& token,
                           MediaWarnings warnings);

struct MediaLimits {
  std::chrono::milliseconds total{120'000};  // from the link call's start to the file reply's end
};

// Serves one request as a task on `scheduler`, which holds no thread while it waits.
core::Task<webview_shell::SchemeResponse> serve_media_request(MediaSources sources,
                                                              webview_shell::SchemeRequest request,
                                                              core::Scheduler& scheduler, MediaLimits limits = {});

// The scheme's handler: each request becomes a task on the service loop that serves it over
// the shared HTTP client and the managed ServerUrl and MediaToken, and answers through the
// responder when it ends; the handler returns at once.
webview_shell::AsyncSchemeHandler media_protocol_handler(MediaWarnings warnings = {});

}  // namespace quelt::host
