#pragma once

#include <quelt/json/json_record.hpp>
#include <quelt/records/channel.hpp>
#include <quelt/records/message.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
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

// Written only; its keys say the written form.
template <>
struct JsonRecord<EngineSnapshot> {
  static constexpr std::string_view expecting = "struct EngineSnapshot";
  static constexpr auto keys = std::tuple(
      required_key("channels", &EngineSnapshot::channels), required_key("messages", &EngineSnapshot::messages),
      required_key("online_users", &EngineSnapshot::online_users), required_key("unread", &EngineSnapshot::unread),
      required_key("mentions", &EngineSnapshot::mentions));
};

// Appends the snapshot as one compact JSON object. It is written in full after every change,
// so it goes straight into `out`, reserved once.
void serialize_engine_snapshot(std::string& out, const EngineSnapshot& snapshot);

}  // namespace quelt::core
