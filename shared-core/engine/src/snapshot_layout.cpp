#include <quelt/engine/snapshot_layout.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

#include <quelt/engine/message_order.hpp>

namespace quelt::core {

namespace {

// Room for some growth, so that new messages do not move the whole list each time.
std::size_t with_headroom(std::size_t size) { return size + size / 16 + 16; }

}  // namespace

void SnapshotLayout::splice(EngineSnapshot& snapshot, std::vector<Channel> channels, std::vector<FreshChannel> fresh) {
  bool in_place = lists_same_channels(channels);
  if (in_place) {
    // Put in from the last channel back, each channel whose count changes moves every message
    // after it, as the list is by then; a rebuild moves each message once.
    std::vector<std::size_t> counts;
    counts.reserve(order_.size());
    for (const std::string& id : order_) counts.push_back(runs_.find(id)->second.count);
    for (const FreshChannel& f : fresh) counts[f.index] = f.messages.size();
    std::size_t moved = 0;
    std::size_t after = 0;
    auto changed = fresh.rbegin();
    for (std::size_t i = counts.size(); i-- > 0;) {
      if (changed != fresh.rend() && changed->index == i) {
        if (counts[i] != runs_.find(order_[i])->second.count) moved += after;
        ++changed;
      }
      after += counts[i];
    }
    in_place = moved <= after;
  }
  if (in_place) {
    splice_in_place(snapshot.messages, fresh);
    for (const FreshChannel& f : fresh) {
      if (f.unread > 0) {
        snapshot.unread.insert_or_assign(channels[f.index].id, f.unread);
      } else {
        snapshot.unread.erase(channels[f.index].id);
      }
    }
  } else {
    std::map<std::string, std::int64_t> unread;
    auto next = fresh.begin();
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const std::string& id = channels[i].id;
      if (next != fresh.end() && next->index == i) {
        if (next->unread > 0) unread.emplace(id, next->unread);
        ++next;
      } else if (auto held = snapshot.unread.find(id); held != snapshot.unread.end()) {
        unread.emplace(id, held->second);
      }
    }
    snapshot.unread = std::move(unread);
    rebuild(snapshot.messages, channels, fresh);
  }
  snapshot.channels = std::move(channels);
}

bool SnapshotLayout::lists_same_channels(const std::vector<Channel>& channels) const {
  return std::equal(channels.begin(), channels.end(), order_.begin(), order_.end(),
                    [](const Channel& channel, const std::string& id) { return channel.id == id; });
}

void SnapshotLayout::splice_in_place(std::vector<Message>& list, std::vector<FreshChannel>& fresh) {
  // From the last channel back, so that the runs before each one are still where they were.
  for (auto f = fresh.rbegin(); f != fresh.rend(); ++f) {
    Run& run = runs_.find(order_[f->index])->second;
    std::vector<Message> ordered;
    ordered.reserve(f->messages.size());
    append_in_channel_order(f->messages, ordered);
    const std::size_t kept = std::min(run.count, ordered.size());
    const auto start = list.begin() + static_cast<std::ptrdiff_t>(run.offset);
    std::move(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(kept), start);
    if (ordered.size() > run.count) {
      const std::size_t added = ordered.size() - run.count;
      if (list.size() + added > list.capacity()) list.reserve(with_headroom(list.size() + added));
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(run.offset + run.count),
                  std::make_move_iterator(ordered.begin() + static_cast<std::ptrdiff_t>(kept)),
                  std::make_move_iterator(ordered.end()));
    } else if (ordered.size() < run.count) {
      list.erase(start + static_cast<std::ptrdiff_t>(ordered.size()), start + static_cast<std::ptrdiff_t>(run.count));
    }
    run.count = ordered.size();
  }
  std::size_t offset = 0;
  for (const std::string& id : order_) {
    Run& run = runs_.find(id)->second;
    run.offset = offset;
    offset += run.count;
  }
}

void SnapshotLayout::rebuild(std::vector<Message>& list, const std::vector<Channel>& channels,
                             std::vector<FreshChannel>& fresh) {
  std::size_t total = 0;
  std::vector<std::size_t> counts;
  counts.reserve(channels.size());
  auto next = fresh.begin();
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (next != fresh.end() && next->index == i) {
      counts.push_back((next++)->messages.size());
    } else {
      counts.push_back(runs_.find(channels[i].id)->second.count);
    }
    total += counts.back();
  }

  std::vector<Message> built = std::move(spare_);
  built.clear();
  if (built.capacity() < total) built.reserve(with_headroom(total));
  next = fresh.begin();
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (next != fresh.end() && next->index == i) {
      append_in_channel_order((next++)->messages, built);
      continue;
    }
    const Run& run = runs_.find(channels[i].id)->second;
    const auto start = list.begin() + static_cast<std::ptrdiff_t>(run.offset);
    std::move(start, start + static_cast<std::ptrdiff_t>(run.count), std::back_inserter(built));
  }
  spare_ = std::exchange(list, std::move(built));
  spare_.clear();
  place_runs(channels, counts);
}

void SnapshotLayout::place_runs(const std::vector<Channel>& channels, const std::vector<std::size_t>& counts) {
  order_.clear();
  runs_.clear();
  std::size_t offset = 0;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    order_.push_back(channels[i].id);
    runs_.insert_or_assign(channels[i].id, Run{offset, counts[i]});
    offset += counts[i];
  }
}

}  // namespace quelt::core
