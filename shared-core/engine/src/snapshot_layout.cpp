/*
 * Keeps the messages of all channels in one flat list, one run per channel in channel order, and
 * updates it from the reads of the channels that changed. Each read first becomes a NewRun: how
 * much of the start of the old run stays, and the tail that follows it. The list is then either
 * edited in place or built anew, whichever moves fewer messages. order_ and runs_ describe the
 * list as it stands, while places_ holds the key and rank of each message in the channels that can
 * be patched. Reads must come in ascending channel index, because they are matched to channels in
 * one pass.
 */
#include <quelt/engine/snapshot_layout.hpp>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include <quelt/engine/message_order.hpp>

namespace quelt::core {

namespace {

using Messages = std::vector<Message>::iterator;

// Room for some growth, so that new messages do not move the whole list each time.
std::size_t with_headroom(std::size_t size) { return size + size / 16 + 16; }

// Messages above the read position count as unread; a negative position counts as 0.
std::int64_t unread_above(std::int64_t last_read) { return std::max<std::int64_t>(last_read, 0); }

// The unread messages of a range in message_order_key order, without visiting them all: those
// above the position, less the unacknowledged ones that share the highest key with them.
std::int64_t unread_in_order(Messages first, Messages last, std::int64_t from) {
  // With seqs 3, 5, 7, 0, 0 and position 5, three messages lie above and two of them have seq 0,
  // which leaves 1. A real seq may equal the highest key, so the test is on seq and not on the
  // key.
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  const Messages above = std::partition_point(first, last, [from](const Message& m) { return message_order_key(m) <= from; });
  const Messages top = std::partition_point(above, last, [](const Message& m) { return message_order_key(m) < highest; });
  return (last - above) - std::count_if(top, last, [](const Message& m) { return m.seq == 0; });
}

}  // namespace

// A channel that is new to the list needs a whole read, as the other paths look it up in runs_ and
// use the result unchecked.
void SnapshotLayout::splice(EngineSnapshot& snapshot, std::vector<Channel> channels, std::vector<ChannelRead> reads) {
  // Every read is turned into its new run before the list changes: a patch reads the run it
  // replaces the end of.
  std::vector<NewRun> runs;
  runs.reserve(reads.size());
  for (ChannelRead& read : reads) {
    const std::string& channel_id = channels[read.index].id;
    runs.push_back(read.whole ? whole_run(channel_id, read) : patched_run(snapshot.messages, channel_id, read));
  }

  bool in_place = lists_same_channels(channels);
  if (in_place) {
    // Put in from the last channel back, each channel whose count changes moves every message
    // after it, as the list is by then; a rebuild moves each message once.
    std::vector<std::size_t> counts;
    counts.reserve(order_.size());
    for (const std::string& id : order_) counts.push_back(runs_.find(id)->second.count);
    for (const NewRun& run : runs) counts[run.index] = run.keep + run.tail.size();
    // Take runs of 10, 20 and 30. One message added to the first moves 50, against 61 for a
    // rebuild, so the list is edited in place. One added to each of the first two moves 30 + 51 =
    // 81, against 62, so it is rebuilt.
    std::size_t moved = 0;
    std::size_t after = 0;
    auto changed = runs.rbegin();
    for (std::size_t i = counts.size(); i-- > 0;) {
      if (changed != runs.rend() && changed->index == i) {
        if (counts[i] != runs_.find(order_[i])->second.count) moved += after;
        ++changed;
      }
      after += counts[i];
    }
    in_place = moved <= after;
  }
  if (in_place) {
    for (const NewRun& run : runs) {
      // A channel with nothing unread has no entry in the map.
      if (run.unread > 0) {
        snapshot.unread.insert_or_assign(channels[run.index].id, run.unread);
      } else {
        snapshot.unread.erase(channels[run.index].id);
      }
    }
    splice_in_place(snapshot.messages, runs);
  } else {
    // The map is made anew so that channels no longer listed drop out of it.
    std::map<std::string, std::int64_t> unread;
    auto next = runs.begin();
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const std::string& id = channels[i].id;
      if (next != runs.end() && next->index == i) {
        if (next->unread > 0) unread.emplace(id, next->unread);
        ++next;
      } else if (auto held = snapshot.unread.find(id); held != snapshot.unread.end()) {
        unread.emplace(id, held->second);
      }
    }
    snapshot.unread = std::move(unread);
    rebuild(snapshot.messages, channels, runs);
  }
  // Moved last, because everything above still reads ids from channels.
  snapshot.channels = std::move(channels);
}

// Replaces the whole run, so keep is 0. A message's rank is its position in the read, the same
// tie-break that append_in_channel_order uses. If two messages share a client_msg_id, no places
// are kept, since one id could not stand for two positions.
SnapshotLayout::NewRun SnapshotLayout::whole_run(const std::string& channel_id, ChannelRead& read) {
  NewRun run{read.index, 0, {}, 0};
  ChannelPlaces places;
  places.by_id.reserve(read.messages.size());
  places.next_rank = read.messages.size();
  places.last_read = read.last_read;
  bool unique = true;
  // This is at least 0, so unacknowledged messages, whose seq is 0, do not count as unread.
  const std::int64_t from = unread_above(read.last_read);
  for (std::size_t i = 0; i < read.messages.size(); ++i) {
    const Message& message = read.messages[i];
    if (message.seq > from) ++run.unread;
    unique = places.by_id.try_emplace(message.client_msg_id, Place{message_order_key(message), i}).second && unique;
  }
  if (unique) {
    places_.insert_or_assign(channel_id, std::move(places));
  } else {
    places_.erase(channel_id);
  }
  run.tail.reserve(read.messages.size());
  // This moves the messages out of the read, so the places and the unread count have to be taken
  // first.
  append_in_channel_order(read.messages, run.tail);
  return run;
}

// Needs the channel's entries in both runs_ and places_. Writing seq 4 into a run of 1, 2, 3, 5
// gives keep 3 and the tail 4, 5. Messages past keep are moved out of the list, which is not
// usable again until the tail has been put in.
SnapshotLayout::NewRun SnapshotLayout::patched_run(std::vector<Message>& list, const std::string& channel_id,
                                                   ChannelRead& read) {
  const Run& held = runs_.find(channel_id)->second;
  ChannelPlaces& places = places_.find(channel_id)->second;
  places.last_read = read.last_read;
  const Messages begin = list.begin() + static_cast<std::ptrdiff_t>(held.offset);
  const Messages end = begin + static_cast<std::ptrdiff_t>(held.count);
  auto rank_of = [&places](const Message& m) { return places.by_id.find(m.client_msg_id)->second.rank; };
  auto before = [&rank_of](const Message& a, const Message& b) {
    const std::int64_t a_key = message_order_key(a);
    const std::int64_t b_key = message_order_key(b);
    return a_key != b_key ? a_key < b_key : rank_of(a) < rank_of(b);
  };
  // How many messages of the run come before `place`.
  auto count_before = [&](Place place) {
    const Messages found = std::lower_bound(begin, end, place, [&rank_of](const Message& m, const Place& p) {
      const std::int64_t key = message_order_key(m);
      return key != p.key ? key < p.key : rank_of(m) < p.rank;
    });
    return static_cast<std::size_t>(found - begin);
  };

  // Each written message once, as last written, in the order first written (which is the order
  // in which the store first stored the new ones).
  std::vector<std::size_t> latest;
  // The keys are views into read.messages, so the map may be used only until those messages move
  // into the tail.
  std::unordered_map<std::string_view, std::size_t> slot_of;
  for (std::size_t i = 0; i < read.messages.size(); ++i) {
    auto [slot, added] = slot_of.try_emplace(read.messages[i].client_msg_id, latest.size());
    if (added) {
      latest.push_back(i);
    } else {
      latest[slot->second] = i;
    }
  }

  // The run stays as it is up to the first message that a write replaces or goes before.
  std::size_t keep = held.count;
  std::size_t replaced = 0;
  for (std::size_t i : latest) {
    const Message& message = read.messages[i];
    // The key 0 is a placeholder, overwritten below before any search uses it.
    auto [place, added] = places.by_id.try_emplace(message.client_msg_id, Place{0, places.next_rank});
    if (added) {
      ++places.next_rank;
    } else {
      // A replaced message counts twice, at the place it leaves and at the one it goes to. One
      // acknowledged as seq 8 leaves the end of the run and may land well before it.
      keep = std::min(keep, count_before(place->second));
      ++replaced;
    }
    // Only the key changes and never the rank. The searches take keys from the list's own
    // messages, so the run stays in order for them.
    place->second.key = message_order_key(message);
    keep = std::min(keep, count_before(place->second));
  }

  NewRun run{read.index, keep, {}, 0};
  // Every replaced message lies at or past keep, so the subtraction cannot go below 0.
  run.tail.reserve(held.count - keep - replaced + latest.size());
  for (Messages m = begin + static_cast<std::ptrdiff_t>(keep); m != end; ++m) {
    if (!slot_of.contains(m->client_msg_id)) run.tail.push_back(std::move(*m));
  }
  const auto untouched = run.tail.end() - run.tail.begin();
  for (std::size_t i : latest) run.tail.push_back(std::move(read.messages[i]));
  // What was left untouched is already in order, so only the written messages need sorting before
  // the merge. Ranks differ within a channel, so ties have one outcome.
  std::sort(run.tail.begin() + untouched, run.tail.end(), before);
  std::inplace_merge(run.tail.begin(), run.tail.begin() + untouched, run.tail.end(), before);

  const std::int64_t from = unread_above(read.last_read);
  run.unread = unread_in_order(begin, begin + static_cast<std::ptrdiff_t>(keep), from) +
               std::count_if(run.tail.begin(), run.tail.end(), [from](const Message& m) { return m.seq > from; });
  return run;
}

bool SnapshotLayout::lists_same_channels(const std::vector<Channel>& channels) const {
  return std::equal(channels.begin(), channels.end(), order_.begin(), order_.end(),
                    [](const Channel& channel, const std::string& id) { return channel.id == id; });
}

void SnapshotLayout::splice_in_place(std::vector<Message>& list, std::vector<NewRun>& runs) {
  // From the last channel back, so that the runs before each one are still where they were.
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    Run& run = runs_.find(order_[r->index])->second;
    const std::size_t replaced = run.count - r->keep;
    const std::size_t kept = std::min(replaced, r->tail.size());
    const auto start = list.begin() + static_cast<std::ptrdiff_t>(run.offset + r->keep);
    // With a run of 5 and keep 3, a tail of 4 overwrites two messages and inserts two, while a
    // tail of 1 overwrites one and erases one.
    std::move(r->tail.begin(), r->tail.begin() + static_cast<std::ptrdiff_t>(kept), start);
    if (r->tail.size() > replaced) {
      const std::size_t added = r->tail.size() - replaced;
      // This may move the list's storage and invalidate start, so the insertion point is worked
      // out again from begin().
      if (list.size() + added > list.capacity()) list.reserve(with_headroom(list.size() + added));
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(run.offset + run.count),
                  std::make_move_iterator(r->tail.begin() + static_cast<std::ptrdiff_t>(kept)),
                  std::make_move_iterator(r->tail.end()));
    } else if (r->tail.size() < replaced) {
      list.erase(start + static_cast<std::ptrdiff_t>(r->tail.size()), start + static_cast<std::ptrdiff_t>(replaced));
    }
    run.count = r->keep + r->tail.size();
  }
  // Runs after a changed one have had stale offsets until now, which did no harm as the loop only
  // went on to earlier runs.
  std::size_t offset = 0;
  for (const std::string& id : order_) {
    Run& run = runs_.find(id)->second;
    run.offset = offset;
    offset += run.count;
  }
}

void SnapshotLayout::rebuild(std::vector<Message>& list, const std::vector<Channel>& channels,
                             std::vector<NewRun>& runs) {
  std::size_t total = 0;
  std::vector<std::size_t> counts;
  counts.reserve(channels.size());
  auto next = runs.begin();
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (next != runs.end() && next->index == i) {
      counts.push_back(next->keep + next->tail.size());
      ++next;
    } else {
      counts.push_back(runs_.find(channels[i].id)->second.count);
    }
    total += counts.back();
  }

  // The two buffers take turns, so a rebuild allocates only when the spare one is too small.
  std::vector<Message> built = std::move(spare_);
  built.clear();
  if (built.capacity() < total) built.reserve(with_headroom(total));
  next = runs.begin();
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const bool changed = next != runs.end() && next->index == i;
    const std::size_t keep = changed ? next->keep : counts[i];
    // A new channel has keep 0 and no entry in runs_, so the lookup must be skipped for it.
    if (keep > 0) {
      const Run& run = runs_.find(channels[i].id)->second;
      const auto start = list.begin() + static_cast<std::ptrdiff_t>(run.offset);
      std::move(start, start + static_cast<std::ptrdiff_t>(keep), std::back_inserter(built));
    }
    if (changed) {
      std::move(next->tail.begin(), next->tail.end(), std::back_inserter(built));
      ++next;
    }
  }
  spare_ = std::exchange(list, std::move(built));
  spare_.clear();

  // Cleared only now, as the copying above needed the old offsets.
  order_.clear();
  runs_.clear();
  std::size_t offset = 0;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    order_.push_back(channels[i].id);
    runs_.insert_or_assign(channels[i].id, Run{offset, counts[i]});
    offset += counts[i];
  }
  // A channel that left the list is read in full if it comes back.
  std::erase_if(places_, [this](const auto& entry) { return runs_.find(entry.first) == runs_.end(); });
}

}  // namespace quelt::core
