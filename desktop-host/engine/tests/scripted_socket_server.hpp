#pragma once

// ScriptedSocketServer: a loopback WebSocket server for wire-level stories of the realtime
// session. Every accepted WebSocket connection records its handshake request and each message
// the client sends, and plays its script: messages to send right after the handshake (text,
// binary or Ping), then either a Close at once or reading until the client goes. Connection n
// plays script n; the last script repeats. Requests that are no WebSocket upgrade are closed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelt::host::testing {

class ScriptedSocketServer {
 public:
  struct Send {
    enum class Kind { text, binary, ping } kind = Kind::text;
    std::string data;
  };
  struct Script {
    std::vector<Send> after_handshake;
    bool close_at_once = false;
  };
  struct Connection {
    std::string target;
    std::vector<std::string> header_names;  // lower case, in the order sent
    std::vector<std::string> received;      // text messages
    bool ended = false;
  };

  explicit ScriptedSocketServer(std::vector<Script> scripts);
  ScriptedSocketServer(const ScriptedSocketServer&) = delete;
  ScriptedSocketServer& operator=(const ScriptedSocketServer&) = delete;
  ~ScriptedSocketServer();

  // "http://127.0.0.1:PORT", as a server URL for Connect.
  std::string url() const;
  std::vector<Connection> connections() const;
  // Waits until `holds` is true of the connections so far; false when `limit` passed first.
  bool wait_for(const std::function<bool(const std::vector<Connection>&)>& holds,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  void accept_loop();
  void serve(int fd);
  template <typename Change>
  void update(std::size_t index, Change change);

  std::vector<Script> scripts_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Connection> connections_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace quelt::host::testing
