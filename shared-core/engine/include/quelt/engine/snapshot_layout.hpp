#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <quelt/records/channel.hpp>
#include <quelt/records/engine_snapshot.hpp>
#include <quelt/records/message.hpp>

namespace quelt::core {

// Where each channel's messages stand in a snapshot's message list, so that a hydration can
// put the channels it read again in their place and leave the others where they are. The
// result is the list a hydration of every channel would build: channel after channel in list
// order, each in message_order_key order.
class SnapshotLayout {
 public:
  // A channel read again: its messages as the store gives them, and its unread count.
  struct FreshChannel {
    std::size_t index = 0;  // in the channel list given to splice()
    std::vector<Message> messages;
    std::int64_t unread = 0;
  };

  // Whether the list holds the channel's messages (none does before the first splice).
  bool holds(std::string_view channel_id) const { return runs_.find(channel_id) != runs_.end(); }

  // Makes `snapshot` list `channels`, and in its message list and unread counts puts each fresh
  // channel's (in ascending index order), moving its messages. Every other channel of the list
  // must be one that holds() is true of. The message list is changed in place when that moves
  // fewer messages than building it anew, which reuses the list the last rebuild replaced.
  void splice(EngineSnapshot& snapshot, std::vector<Channel> channels, std::vector<FreshChannel> fresh);

 private:
  struct Run {
    std::size_t offset = 0;
    std::size_t count = 0;
  };

  bool lists_same_channels(const std::vector<Channel>& channels) const;
  void splice_in_place(std::vector<Message>& list, std::vector<FreshChannel>& fresh);
  void rebuild(std::vector<Message>& list, const std::vector<Channel>& channels, std::vector<FreshChannel>& fresh);
  void place_runs(const std::vector<Channel>& channels, const std::vector<std::size_t>& counts);

  std::vector<std::string> order_;  // the channels' ids, in list order
  std::map<std::string, Run, std::less<>> runs_;
  std::vector<Message> spare_;
};

}  // namespace quelt::core
