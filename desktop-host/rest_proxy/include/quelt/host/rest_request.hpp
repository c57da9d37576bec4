#pragma once

// rest_request: the REST proxy. Forwards one of the page's requests to the server that the
// shell's current server URL names and gives back the server's reply whatever its status,
// once the whole reply body is in. A task on `scheduler`, which holds no thread while it waits.
//
// Checks in order, before anything is sent: the path must begin with "/" ("path must start
// with '/': <path>"); the method must be a non-empty token ("bad method <method>: invalid HTTP
// method"); the body must be strict base64 ("undecodable request body: <decoder's text>").
// The URL is the server URL text followed by the path, nothing normalised. The page's host,
// content-length and hop-by-hop headers (connection, keep-alive, proxy-connection, te,
// trailer, transfer-encoding, upgrade and those its Connection header names) are not sent:
// the client sets its own for the server it reaches. Header names and
// values are checked by the client when the request is sent (a builder error). Every other
// failure is the HTTP client's text. The page's headers are meant for the server alone: a
// redirect to another origin is followed only by GET and HEAD, and without them; for other
// methods the redirect is the reply. A reply body past the size limit, or a reply not ended
// within the total limit, fails as the client's body error.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/host/rest_request_record.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/http/http_client.hpp>

namespace quelt::host {

// The reply headers the page may see, from the response's headers in arrival order: grouped
// by name in the order of each name's first arrival, values in arrival order, one pair per
// value. connection, content-length, content-encoding and transfer-encoding are dropped, and
// so is a header whose value holds a byte that is neither visible ASCII nor a tab.
std::vector<std::pair<std::string, std::string>> collect_reply_headers(const std::vector<core::HttpHeader>& headers);

struct RestLimits {
  std::uint64_t max_reply = 64 << 20;        // the reply body's bytes
  std::chrono::milliseconds total{120'000};  // from the request's start to the end of its reply
};

// The request to `server_url` (the configured server's URL, current_server_url) and the path;
// the checks happen when the task starts.
core::Task<core::Result<RestReply, std::string>> rest_request(core::HttpClient client, std::string server_url,
                                                              RestRequest request, core::Scheduler& scheduler,
                                                              RestLimits limits = {});

}  // namespace quelt::host
