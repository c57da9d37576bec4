#include <quelt/base/ascii.hpp>
#include <quelt/host/link_response.hpp>
#include <quelt/host/media_scheme.hpp>
#include <quelt/host/service_loop.hpp>
#include <quelt/host/shared_http_client.hpp>
#include <quelt/host/upstream_range.hpp>
#include <quelt/host/web_text.hpp>
#include <webview_shell/app.hpp>
#include <webview_shell/scheme.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace quelt::host {

namespace {
using webview_shell::SchemeRequest;
using webview_shell::SchemeResponse;

// A failure on the way to the server, in the words of the HTTP client or the JSON reader.
struct Refusal {
  std::string error;
};
using Fetched = std::variant<SchemeResponse, Refusal>;

bool wants_thumbnail(std::optional<std::string_view> query) {
  if (!query) return false;
  constexpr std::string_view key = "variant=";
  std::string_view rest = *query;
  for (;;) {
    const std::size_t amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    if (item.starts_with(key)) return item.substr(key.size()) == "thumb";
    if (amp == std::string_view::npos) return false;
    rest.remove_prefix(amp + 1);
  }
}

// Whether a media element shows or plays the type: an image, audio or video.
bool is_media_type(std::optional<std::string_view> content_type) {
  if (!content_type) return false;
  std::string type = core::ascii_lowered(content_type->substr(0, content_type->find(';')));
  type.erase(0, std::min(type.find_first_not_of(" \t"), type.size()));
  return type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/");
}

// A backslash, raw or percent-encoded: a server that reads URLs as browsers do takes it for "/",
// which would let "a\..\b" climb past the dot-segment test.
bool has_backslash(std::string_view id) {
  for (std::size_t at = 0; at < id.size(); ++at) {
    if (id[at] == '\\') return true;
    if (id[at] == '%' && id.size() - at >= 3 && id[at + 1] == '5' && (id[at + 2] == 'c' || id[at + 2] == 'C')) return true;
  }
  return false;
}

std::optional<std::string_view> first_header(const std::vector<core::HttpHeader>& headers, std::string_view name) {
  for (const core::HttpHeader& header : headers) {
    if (header.name == name) return header.value;
  }
  return std::nullopt;
}

// The link reply is a small JSON object.
constexpr std::uint64_t max_link_reply = 64 * 1024;
// What a file reply may hold beyond the span it was asked for.
constexpr std::uint64_t span_margin = 64 * 1024;

struct Upstream {
  std::string server;
  std::string token;
  MediaAsk ask;
  UpstreamRange range;
};

std::chrono::milliseconds left_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

core::Task<Fetched> fetch(core::HttpClient client, Upstream upstream, MediaLimits limits, core::Scheduler& scheduler) {
  const auto deadline = std::chrono::steady_clock::now() + limits.total;
  core::HttpRequest link_request("GET", media_link_url(upstream.server, upstream.ask));
  link_request.bearer_auth(upstream.token).body_limit(max_link_reply).total_timeout(limits.total).origin_bound();
  auto link_sent = co_await client.send(std::move(link_request), scheduler);
  if (!link_sent) co_return Refusal{link_sent.error().text()};
  core::HttpResponse link_reply = std::move(*link_sent);
  if (auto status = link_reply.error_for_status(); !status) co_return Refusal{status.error().text()};
  auto link_body = co_await link_reply.bytes();
  if (!link_body) co_return Refusal{link_body.error().text()};
  auto link = parse_link_response(*link_body);
  if (!link) co_return Refusal{link.error().text()};
  // The link names a path on the server; anything else would send the request elsewhere.
  if (!link->url.starts_with('/') || link->url.starts_with("//")) {
    co_return Refusal{"attachment link is not a path on the server: " + link->url};
  }

  core::HttpRequest file_request("GET", upstream.server + link->url);
  file_request.header("range", upstream.range.header()).total_timeout(left_until(deadline));
  auto file_sent = co_await client.send(std::move(file_request), scheduler);
  if (!file_sent) co_return Refusal{file_sent.error().text()};
  core::HttpResponse file_reply = std::move(*file_sent);

  // A server that ignores the range sends the file from its start: only the span of it is read,
  // and it is answered as the range asked for. Any other reply may be a little longer than the span.
  const std::uint64_t span = upstream.range.last - upstream.range.first + 1;
  const bool whole_file = file_reply.status() == 200;
  if (whole_file && upstream.range.first != 0) co_return Refusal{"the server sent the whole file for a range"};
  std::string body;
  bool ended = false;
  while (!ended && !(whole_file && body.size() >= span)) {
    auto piece = co_await file_reply.chunk();
    if (!piece) co_return Refusal{piece.error().text()};
    if (!*piece) {
      ended = true;
    } else if ((*piece)->size() > span + span_margin - body.size()) {
      if (!whole_file) co_return Refusal{"the file reply is longer than the range asked for"};
      body.append(**piece, 0, span - body.size());
    } else {
      body += **piece;
    }
  }
  // The rest of a whole file is not read: dropping the reply stops its transfer.
  const bool cut = !ended;
  if (cut) body.resize(span);

  SchemeResponse response{cut ? std::uint16_t(206) : file_reply.status(),
                          {{"access-control-allow-origin", "*"}, {"accept-ranges", "bytes"}},
                          {}};
  if (auto type = first_header(file_reply.headers(), "content-type")) response.headers.emplace_back("content-type", *type);
  if (cut) {
    const std::string size(first_header(file_reply.headers(), "content-length").value_or("*"));
    response.headers.emplace_back("content-range", "bytes 0-" + std::to_string(span - 1) + "/" + size);
    response.headers.emplace_back("content-length", std::to_string(span));
  } else {
    for (std::string_view name : {"content-range", "content-length"}) {
      if (auto value = first_header(file_reply.headers(), name)) response.headers.emplace_back(name, *value);
    }
  }
  // Another user's file is data for the app's pages, never a page itself: its type is not
  // sniffed, a document of it runs no script, and what a media element cannot show is a download.
  response.headers.emplace_back("x-content-type-options", "nosniff");
  response.headers.emplace_back("content-security-policy", "sandbox");
  if (!is_media_type(first_header(file_reply.headers(), "content-type"))) {
    response.headers.emplace_back("content-disposition", "attachment");
  }
  response.body = std::move(body);
  co_return response;
}
}  // namespace

SchemeResponse empty_response(std::uint16_t status) { return {status, {{"access-control-allow-origin", "*"}}, {}}; }

std::optional<MediaAsk> read_media_ask(const SchemeRequest& request) {
  std::string_view id = request.path();
  id.remove_prefix(std::min(id.find_first_not_of('/'), id.size()));
  if (id.empty() || has_backslash(id) || webview_shell::has_dot_segment(id)) return std::nullopt;
  return MediaAsk{std::string(id), wants_thumbnail(request.query())};
}

std::string media_link_url(std::string_view server, const MediaAsk& ask) {
  std::string url = std::string(server) + "/attachments/" + ask.id + "/link";
  if (ask.thumbnail) url += "?variant=thumb";
  return url;
}

MediaSources media_sources(const core::HttpClient& client, const ServerUrl& server, const MediaToken& token,
                           MediaWarnings warnings) {
  return MediaSources{client, current_server_url(server), media_token_get(token), std::move(warnings)};
}

core::Task<SchemeResponse> serve_media_request(MediaSources sources, SchemeRequest request, core::Scheduler& scheduler,
                                               MediaLimits limits) {
  std::optional<MediaAsk> ask = read_media_ask(request);
  if (!ask) co_return empty_response(404);
  if (!sources.token) co_return empty_response(401);
  std::optional<std::string_view> client_range = request.header("range");
  if (client_range && !is_visible_header_value(*client_range)) client_range.reset();
  std::optional<UpstreamRange> range = upstream_range(client_range, media_range_span);
  if (!range) co_return empty_response(416);
  Upstream upstream{std::move(sources.server), std::move(*sources.token), std::move(*ask), *range};

  Fetched fetched = co_await fetch(std::move(sources.client), std::move(upstream), limits, scheduler);
  if (auto* response = std::get_if<SchemeResponse>(&fetched)) co_return std::move(*response);
  if (sources.warnings) {
    sources.warnings(MediaWarning{"quelt_desktop::media_protocol", "media protocol: refusing", request.uri,
                                  std::get<Refusal>(fetched).error});
  }
  co_return empty_response(502);
}

webview_shell::AsyncSchemeHandler media_protocol_handler(MediaWarnings warnings) {
  auto shared = std::make_shared<const MediaWarnings>(std::move(warnings));
  return [shared](webview_shell::App& app, SchemeRequest request, webview_shell::SchemeResponder responder) {
    std::shared_ptr<ServerUrl> server = app.state().get<ServerUrl>();
    std::shared_ptr<MediaToken> token = app.state().get<MediaToken>();
    // Before the setup hook nothing can be served: the dropped responder answers 500.
    if (!server || !token) return;
    auto answer = std::make_shared<webview_shell::SchemeResponder>(std::move(responder));
    ServiceLoop& loop = service_loop();
    loop.spawn<SchemeResponse>(
        serve_media_request(media_sources(shared_http_client(), *server, *token, *shared), std::move(request), loop),
        [answer](SchemeResponse response) { answer->respond(std::move(response)); });
  };
}

}  // namespace quelt::host
