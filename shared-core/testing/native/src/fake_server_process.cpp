/*
 * Runs the fake server as a child process and talks to it over blocking HTTP requests. Starting it
 * spawns node with pipes on its stdin and stdout, then reads one JSON line from stdout to learn
 * the URL and, if given, the CA file. The stdin pipe stays open for the object's lifetime, since
 * its closing is one of the two signals that end the child. Requests share no connection or state:
 * each builds its own curl handle and frees it before returning.
 */
#include <quelt/testing/fake_server_process.hpp>

#include <quelt/json/json_value.hpp>

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstring>

extern char** environ;

namespace quelt::core::testing {

namespace {

struct Child {
  pid_t pid = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
};

// Closes stdin before the signal, so the child has both reasons to end, then blocks until it is
// reaped, which leaves no zombie behind. A negative stdin_fd means there is no pipe to close.
void stop(pid_t pid, int stdin_fd) {
  if (stdin_fd >= 0) ::close(stdin_fd);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

Result<Child, std::string> spawn(const std::vector<std::string>& arguments) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's ends out of the child. If the child inherited the write end
  // of its own stdin, it would never see end of file there. The copies made by dup2 below do not
  // carry the flag and so survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return unexpected(std::string("pipe failed"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv;
  // The pointers lead into `arguments`, which must stay unchanged until posix_spawn returns.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, QUELT_NODE_PROGRAM, &actions, nullptr, argv.data(), environ);
  // The child has its own copies by now. With out[1] still open here, first_line would not see end
  // of file when the child dies early.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    return unexpected(std::string("cannot start node: ") + std::strerror(spawned));
  }
  return Child{pid, in[1], out[0]};
}

// The first line the child writes, or none when it ends or stays silent for 20 s.
std::optional<std::string> first_line(int fd) {
  std::string line;
  // One deadline covers the whole line, not each byte; a line begun but not finished in time is
  // dropped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // The short poll lets the loop look at the deadline again about every 100 ms while nothing
    // arrives.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

// curl treats a return value other than the number of bytes offered as a failed write and aborts
// the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

}  // namespace

Result<std::unique_ptr<FakeServerProcess>, std::string> FakeServerProcess::start(std::vector<std::string> arguments) {
  // Port 0 has the system pick a free port, so parallel test programs do not collide; the number
  // is known only from the announced URL.
  std::vector<std::string> command{"node", QUELT_FAKE_SERVER_SCRIPT, "--port", "0", "--exit-with-stdin"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Result<Child, std::string> child = spawn(command);
  if (!child) return unexpected(std::move(child).error());
  std::optional<std::string> line = first_line(child->stdout_fd);
  ::close(child->stdout_fd);
  if (!line) {
    stop(child->pid, child->stdin_fd);
    return unexpected(std::string("the fake server did not start"));
  }
  Result<JsonValue, JsonError> announced = parse_json_value(*line);
  const JsonValue* member = announced ? announced->find("url") : nullptr;
  const std::string* url = member ? member->as_string() : nullptr;
  if (!url) {
    stop(child->pid, child->stdin_fd);
    return unexpected("unexpected first line from the fake server: " + *line);
  }
  const JsonValue* ca = announced->find("caFile");
  const std::string* ca_file = ca ? ca->as_string() : nullptr;
  // make_unique cannot reach the private constructor. From here on the destructor is responsible
  // for stopping the child.
  return std::unique_ptr<FakeServerProcess>(
      new FakeServerProcess(child->pid, child->stdin_fd, *url, ca_file ? *ca_file : std::string()));
}

FakeServerProcess::~FakeServerProcess() { stop(pid_, stdin_fd_); }

Result<FakeServerReply, std::string> FakeServerProcess::request(std::string_view method, std::string_view path,
                                                                std::string_view json_body,
                                                                std::string_view token) const {
  return fake_server_request(url_, ca_file_, method, path, json_body, token);
}

Result<FakeServerReply, std::string> fake_server_request(std::string_view server_url, std::string_view ca_file,
                                                         std::string_view method, std::string_view path,
                                                         std::string_view json_body, std::string_view token) {
  CURL* curl = curl_easy_init();
  if (!curl) return unexpected(std::string("curl_easy_init failed"));
  // The views need not end in a null byte, so they are copied into strings for curl. `body` in
  // particular must live until the transfer ends, because curl keeps only a pointer to POSTFIELDS.
  const std::string url = std::string(server_url) + std::string(path);
  const std::string ca(ca_file);
  const std::string verb(method);
  const std::string body(json_body);
  FakeServerReply reply;
  curl_slist* headers = nullptr;
  if (!body.empty()) headers = curl_slist_append(headers, "content-type: application/json");
  const std::string authorization = "authorization: Bearer " + std::string(token);
  if (!token.empty()) headers = curl_slist_append(headers, authorization.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  // A POST or PUT without a body still sets an empty one, so that it is sent with a content length
  // of 0.
  if (!body.empty() || verb == "POST" || verb == "PUT") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Only transport failures are errors here. A 404 or 500 comes back as a normal reply, and the
  // caller checks its status.
  if (code != CURLE_OK) return unexpected(verb + " " + url + ": " + curl_easy_strerror(code));
  return reply;
}

Result<std::string, std::string> FakeServerProcess::sign_in(std::string_view email, std::string_view password) const {
  std::string body = R"({"email":")" + std::string(email) + R"(","password":")" + std::string(password) +
                     R"(","device":{"platform":"linux"}})";
  Result<FakeServerReply, std::string> reply = request("POST", "/auth/login", body);
  if (!reply) return unexpected(std::move(reply).error());
  if (reply->status != 200) return unexpected("sign-in answered " + std::to_string(reply->status) + ": " + reply->body);
  Result<JsonValue, JsonError> auth = parse_json_value(reply->body);
  // A reply that is not JSON, has no token or has one that is not a string ends in the same error
  // below.
  const JsonValue* member = auth ? auth->find("token") : nullptr;
  const std::string* token = member ? member->as_string() : nullptr;
  if (!token) return unexpected("sign-in reply without a token: " + reply->body);
  return *token;
}

}  // namespace quelt::core::testing
