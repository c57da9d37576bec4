#pragma once

// FakeServerProcess: the fake messenger server (testing/fake-server) as a child process for
// native integration tests. It listens on a free loopback port; the control API (/__test/...)
// and the REST API are reached with blocking requests. The child is stopped when the object
// goes, and also when this process ends without stopping it (--exit-with-stdin).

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

  // "http://127.0.0.1:PORT" ("https://" with --tls)
  const std::string& url() const noexcept { return url_; }
  // With --tls: the PEM file of the server's CA (usable as QUELT_EXTRA_CA_FILE), which
  // request() trusts; otherwise empty.
  const std::string& ca_file() const noexcept { return ca_file_; }

  // One request to url() + path, with a JSON body unless it is empty and an optional bearer
  // token. Fails only when no reply came.
  Result<FakeServerReply, std::string> request(std::string_view method, std::string_view path,
                                               std::string_view json_body = {}, std::string_view token = {}) const;
  // Signs the user in with e-mail and password; the access token.
  Result<std::string, std::string> sign_in(std::string_view email, std::string_view password) const;

 private:
  FakeServerProcess(pid_t pid, int stdin_fd, std::string url, std::string ca_file)
      : pid_(pid), stdin_fd_(stdin_fd), url_(std::move(url)), ca_file_(std::move(ca_file)) {}

  pid_t pid_;
  int stdin_fd_;
  std::string url_;
  std::string ca_file_;
};

// The same request to a server that another process started, by its url() and ca_file().
Result<FakeServerReply, std::string> fake_server_request(std::string_view server_url, std::string_view ca_file,
                                                         std::string_view method, std::string_view path,
                                                         std::string_view json_body = {}, std::string_view token = {});

}  // namespace quelt::core::testing
