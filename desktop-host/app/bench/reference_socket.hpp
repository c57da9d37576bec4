#pragma once

// A second realtime connection of the same account beside the program's own: it notes when
// each message frame of one channel reaches a client on this machine, the reference for the
// same frames' way on through the program into its page. A thread of its own reads until the
// object goes or the connection ends.

#include <quelt/base/result.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quelt::host::bench {

class ReferenceSocket {
 public:
  // Connects to `server_url`'s /ws with the token and subscribes to the channel; returns once
  // the server has taken the subscription.
  static core::Result<std::unique_ptr<ReferenceSocket>, std::string> open(const std::string& server_url,
                                                                          const std::string& token,
                                                                          const std::string& channel_id);
  ReferenceSocket(const ReferenceSocket&) = delete;
  ReferenceSocket& operator=(const ReferenceSocket&) = delete;
  ~ReferenceSocket();

  // When the message frame of `message_id` arrived, in milliseconds since the epoch.
  std::optional<double> arrival(const std::string& message_id) const;

 private:
  struct Connection;
  explicit ReferenceSocket(std::unique_ptr<Connection> connection);
  void read_frames();

  std::unique_ptr<Connection> connection_;
  mutable std::mutex mutex_;
  std::map<std::string, double> arrivals_;
  std::thread reader_;
};

}  // namespace quelt::host::bench
