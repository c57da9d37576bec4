#pragma once

#include <quelt/records/channel.hpp>
#include <quelt/records/message.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quelt::core {

// The engine's whole state as the front end sees it. `online_users` is in ascending byte
// order; both maps hold only counts above zero.
struct EngineSnapshot {
  std::vector<Channel> channels;
  std::vector<Message> messages;
  std::vector<std::string> online_users;
  std::map<std::string, std::int64_t> unread;
  std::map<std::string, std::int64_t> mentions;

  bool operator==(const EngineSnapshot&) const = default;
};

// Appends the snapshot as one compact JSON object. It is written in full after every change,
// so it goes straight into `out`, reserved once.
void serialize_engine_snapshot(std::string& out, const EngineSnapshot& snapshot);

}  // namespace quelt::core
