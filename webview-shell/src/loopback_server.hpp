#pragma once

// The loopback entry point: a small HTTP server on 127.0.0.1 that serves asynchronous
// schemes to media elements, which cannot play from a custom scheme. Only requests under
// the per-run secret prefix, with the exact Host "127.0.0.1:<port>", reach a handler;
// replies grant no other origin access.
//
// Connections live on the entry point's own thread: it reads request heads, refuses what it
// cannot route and sends every reply, all without blocking. Only a complete, routed request
// goes to the task runtime; its handler may answer later and from any thread. A peer that is
// slow, idle or gone costs one descriptor until its deadline, never a runtime thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <webview_shell/result.hpp>
#include <webview_shell/task_runtime.hpp>

#include "loopback_route.hpp"

namespace webview_shell {

struct LoopbackLimits {
  // The request head's size, its blank line included; a longer one is answered 431.
  std::size_t max_head_bytes = 16 * 1024;
  // From accept to the head's blank line; a peer that has not sent it by then is dropped. A
  // media element sends its head at once.
  std::chrono::milliseconds head_deadline{1'000};
  // From the handler's answer to the reply's last byte.
  std::chrono::milliseconds send_timeout{30'000};
  // Open connections, waiting handlers included. At the cap a new one takes the place of the
  // oldest that is still sending its head, so idle peers cannot keep a request out; when every
  // connection is past its head, no more are accepted.
  std::size_t max_connections = 64;
};

class LoopbackServer {
 public:
  // Binds an ephemeral port and starts the entry point's thread.
  static Result<std::unique_ptr<LoopbackServer>> start(std::map<std::string, LoopbackHandler, std::less<>> schemes,
                                                       TaskRuntime& runtime, LoopbackLimits limits = {});
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  // Open connections are closed; handlers still running answer into nothing.
  ~LoopbackServer();

  std::uint16_t port() const { return routes_->port; }
  // "http://127.0.0.1:<port>", what a page's policy names.
  std::string origin() const;
  // "<origin>/<secret>/<scheme>/": the path of a scheme URI follows it.
  std::string base_url(std::string_view scheme) const;

  class Loop;

 private:
  struct Private {};

 public:
  LoopbackServer(Private, std::shared_ptr<const LoopbackRoutes> routes, std::unique_ptr<Loop> loop);

 private:
  std::shared_ptr<const LoopbackRoutes> routes_;
  std::unique_ptr<Loop> loop_;
  std::thread thread_;
};

}  // namespace webview_shell
