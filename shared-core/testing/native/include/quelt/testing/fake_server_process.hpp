#pragma once

// FakeServerProcess: the fake messenger server (testing/fake-server) as a child process for
// native integration tests. It listens on a free loopback port; the control API (/__test/...)
// and the REST API are reached with blocking requests. The child is stopped when the object
// goes, and also ends with this process where the server supports --exit-with-stdin.

#include <quelt/base/result.hpp>

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {

struct FakeServerReply {
  long status = 0;
  std::string body;
};

class FakeServerProcess {
 public:
  // Starts node with the server and waits for its line with the URL. `arguments` are added to
  // the command line (--tls, --demo, ...).
  static Result<std::unique_ptr<FakeServerProcess>, std::string> start(std::vector<std::string> arguments = {});
  FakeServerProcess(const FakeServerProcess&) = delete;
  FakeServerProcess& operator=(const FakeServerProcess&) = delete;
  ~FakeServerProcess();

  // "http://127.0.0.1:PORT"
  const std::string& url() const noexcept { return url_; }

  // One request to url() + path, with a JSON body unless it is empty and an optional bearer
  // token. Fails only when no reply came.
  Result<FakeServerReply, std::string> request(std::string_view method, std::string_view path,
                                               std::string_view json_body = {}, std::string_view token = {}) const;
  // Signs the user in with e-mail and password; the access token.
  Result<std::string, std::string> sign_in(std::string_view email, std::string_view password) const;

 private:
  FakeServerProcess(pid_t pid, int stdin_fd, std::string url) : pid_(pid), stdin_fd_(stdin_fd), url_(std::move(url)) {}

  pid_t pid_;
  int stdin_fd_;
  std::string url_;
};

}  // namespace quelt::core::testing
