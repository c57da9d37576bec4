#include <quelt/json/json_writer.hpp>
#include <quelt/records/engine_snapshot.hpp>

#include <cstddef>

namespace quelt::core {
namespace {

// A little above the written size of typical records, so that one reservation holds the
// snapshot and the output is not moved while it grows.
constexpr std::size_t message_overhead = 320;
constexpr std::size_t attachment_overhead = 200;
constexpr std::size_t channel_overhead = 64;
constexpr std::size_t quote_overhead = 128;  // a reply preview or a forward origin

std::size_t estimated_size(const EngineSnapshot& snapshot) {
  std::size_t size = 96;
  for (const Channel& channel : snapshot.channels) {
    size +=
        channel_overhead + channel.id.size() + channel.workspace_id.size() + channel.name.size() + channel.kind.size();
  }
  for (const Message& message : snapshot.messages) {
    size += message_overhead + message.channel_id.size() + message.author_id.size() + message.client_msg_id.size() +
            message.body.size() + message.attachments.size() * attachment_overhead;
    if (message.reply_to) size += quote_overhead + message.reply_to->excerpt.size();
    if (message.forwarded_from) size += quote_overhead + message.forwarded_from->author_name.size();
  }
  for (const std::string& user : snapshot.online_users) size += user.size() + 3;
  size += (snapshot.unread.size() + snapshot.mentions.size()) * 48;
  return size;
}

}  // namespace

void serialize_engine_snapshot(std::string& out, const EngineSnapshot& snapshot) {
  out.reserve(out.size() + estimated_size(snapshot));
  write_json(out, snapshot);
}

}  // namespace quelt::core
