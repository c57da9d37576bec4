#pragma once

// The loopback entry point: a small HTTP server on 127.0.0.1 that serves asynchronous
// schemes to media elements, which cannot play from a custom scheme. Only requests under
// the per-run secret prefix, with the exact Host "127.0.0.1:<port>", reach a handler;
// replies grant no other origin access.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "webview_shell/result.hpp"
#include "webview_shell/scheme.hpp"
#include "webview_shell/task_runtime.hpp"

namespace webview_shell {

class LoopbackServer {
 public:
  using Handler = std::function<void(SchemeRequest, SchemeResponder)>;

  // Binds an ephemeral port; each request is read and handed over on the runtime.
  static Result<std::unique_ptr<LoopbackServer>> start(std::map<std::string, Handler, std::less<>> schemes,
                                                       TaskRuntime& runtime);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  std::uint16_t port() const { return routes_->port; }
  // "http://127.0.0.1:<port>/<secret>/<scheme>/": the path of a scheme URI follows it.
  std::string base_url(std::string_view scheme) const;

 private:
  struct Private {};

 public:
  LoopbackServer(Private, std::map<std::string, Handler, std::less<>> schemes, TaskRuntime& runtime, int listen_fd,
                 std::uint16_t port, std::string secret);

  // What a request needs; shared with requests still being served after the server is gone.
  struct Routes {
    std::map<std::string, Handler, std::less<>> schemes;
    std::uint16_t port;
    std::string secret;
  };

 private:
  void accept_loop();

  std::shared_ptr<const Routes> routes_;
  TaskRuntime& runtime_;
  int listen_fd_;
  int wake_fds_[2] = {-1, -1};
  std::thread acceptor_;
};

}  // namespace webview_shell
