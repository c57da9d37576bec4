#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <quelt/records/channel.hpp>
#include <quelt/records/engine_snapshot.hpp>
#include <quelt/records/message.hpp>

namespace quelt::core {

// Where each channel's messages stand in a snapshot's message list, so that a hydration can
// put what it read again in its place and leave the rest where it is. The result is the list
// a hydration of every channel would build: channel after channel in list order, each in
// message_order_key order, equal keys in the order the store first stored them.
class SnapshotLayout {
 public:
  // What a hydration read of one channel of the list given to splice().
  struct ChannelRead {
    std::size_t index = 0;  // in that list
    // True: `messages` are all the channel's, as the store gives them. False: they are the
    // messages stored into a channel that holds() is true of since the last splice, in the order
    // written (a later write of the same message replacing the earlier).
    bool whole = true;
    std::vector<Message> messages;
    std::int64_t last_read = 0;
  };

  // Whether a splice can take only the messages written into the channel: the list holds its
  // messages (none does before the first splice) and knows each one's place.
  bool holds(std::string_view channel_id) const { return places_.find(channel_id) != places_.end(); }
  // The read position the last splice of a channel that holds() is true of counted its unread
  // messages from.
  std::int64_t last_read(std::string_view channel_id) const { return places_.find(channel_id)->second.last_read; }

  // Makes `snapshot` list `channels`, and in its message list and unread counts puts what each
  // read gives (in ascending index order), moving its messages. Every other channel of the list
  // must be one that the list holds the messages of. A written message is put where the
  // channel's order puts it, and only the end of the channel's run from the first message it
  // moves changes; the list is changed in place when that moves fewer messages than building
  // it anew, which reuses the list the last rebuild replaced.
  void splice(EngineSnapshot& snapshot, std::vector<Channel> channels, std::vector<ChannelRead> reads);

 private:
  struct Run {
    std::size_t offset = 0;
    std::size_t count = 0;
  };
  // Where a message stands in its channel's order: its order key, then when it was first stored.
  struct Place {
    std::int64_t key = 0;
    std::uint64_t rank = 0;
  };
  // Each held message's place by its client message id.
  struct ChannelPlaces {
    std::unordered_map<std::string, Place> by_id;
    std::uint64_t next_rank = 0;
    std::int64_t last_read = 0;
  };
  // A read turned into the run it leaves: the first `keep` messages of the channel's run stay,
  // `tail` (in order) replaces the rest.
  struct NewRun {
    std::size_t index = 0;
    std::size_t keep = 0;
    std::vector<Message> tail;
    std::int64_t unread = 0;
  };

  NewRun whole_run(const std::string& channel_id, ChannelRead& read);
  NewRun patched_run(std::vector<Message>& list, const std::string& channel_id, ChannelRead& read);
  bool lists_same_channels(const std::vector<Channel>& channels) const;
  void splice_in_place(std::vector<Message>& list, std::vector<NewRun>& runs);
  void rebuild(std::vector<Message>& list, const std::vector<Channel>& channels, std::vector<NewRun>& runs);

  std::vector<std::string> order_;  // the channels' ids, in list order
  std::map<std::string, Run, std::less<>> runs_;
  // Of the channels whose messages a splice can patch: not of one whose stored messages
  // repeat a client message id, which the store's key rules out.
  std::map<std::string, ChannelPlaces, std::less<>> places_;
  std::vector<Message> spare_;
};

}  // namespace quelt::core
