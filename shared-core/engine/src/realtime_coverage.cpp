/*
 * Records for each channel which seqs have reached the store, and works out from that which
 * stretches are still lacking. A channel has at most one open run, which grows while stored seqs
 * follow one another, and a list of ended runs that may overlap and lie in any order. The queries
 * therefore copy the runs into spans, sort them and walk a cursor upward from the given position.
 */
#include <quelt/engine/realtime_coverage.hpp>

#include <algorithm>
#include <limits>

namespace quelt::core {

namespace {

// Seqs first..last, inclusive.
struct Span {
  std::int64_t first;
  std::int64_t last;
  bool operator<(const Span& other) const noexcept { return first < other.first; }
};

// Whether a span that starts at `first` joins a stretch that ends at `cursor` (no seq between).
// first - 1 is taken only when first > cursor, so it cannot overflow.
bool joins(std::int64_t first, std::int64_t cursor) { return first <= cursor || first - 1 == cursor; }

}  // namespace

RealtimeCoverage::Runs& RealtimeCoverage::runs_of(std::string_view channel_id) {
  auto found = channels_.find(channel_id);
  if (found == channels_.end()) found = channels_.emplace(std::string(channel_id), Runs{}).first;
  return found->second;
}

// Stores of 5, 6 and 9 leave 5..6 ended and 9..9 open. A repeat of 9 changes nothing, and a later
// 4 lies below the open run, so it is recorded through present().
void RealtimeCoverage::stored(std::string_view channel_id, std::int64_t seq) {
  Runs& runs = runs_of(channel_id);
  std::optional<Run>& open = runs.open;
  if (!open) {
    open = Run{seq, seq};
  } else if (seq <= open->last) {
    if (seq < open->first) present(channel_id, seq);  // a replayed older change: stored all the same
  } else if (seq - 1 == open->last) {
    open->last = seq;
  } else {
    // The seqs between never came through this run: it ends, and another begins here.
    runs.ended.push_back(*open);
    open = Run{seq, seq};
  }
}

// Looks only at the last ended run and leaves the open one alone. If that run is 7..9, then 10
// makes it 7..10, 8 changes nothing, and 6 or 12 starts a run of its own.
void RealtimeCoverage::present(std::string_view channel_id, std::int64_t seq) {
  Runs& runs = runs_of(channel_id);
  if (!runs.ended.empty() && joins(seq, runs.ended.back().last) && seq >= runs.ended.back().first) {
    runs.ended.back().last = std::max(runs.ended.back().last, seq);  // sends one after the other
    return;
  }
  runs.ended.push_back(Run{seq, seq});
}

void RealtimeCoverage::broken(std::string_view channel_id) {
  auto found = channels_.find(channel_id);
  if (found == channels_.end() || !found->second.open) return;
  found->second.ended.push_back(*found->second.open);
  found->second.open.reset();
}

void RealtimeCoverage::connection_ended() {
  for (auto& [channel_id, runs] : channels_) {
    if (!runs.open) continue;
    runs.ended.push_back(*runs.open);
    runs.open.reset();
  }
}

// A gap leaves out its first value and includes its last. From 10 to 20 with runs 12..14 and
// 18..25, the gaps are {10, 11} and {14, 17}.
std::vector<RealtimeCoverage::Gap> RealtimeCoverage::uncovered(std::string_view channel_id, std::int64_t from,
                                                               std::int64_t to, bool on_their_way) const {
  std::vector<Gap> out;
  if (to <= from) return out;
  std::vector<Span> covered;
  if (auto found = channels_.find(channel_id); found != channels_.end()) {
    for (const Run& run : found->second.ended) covered.push_back(Span{run.first, run.last});
    if (const std::optional<Run>& open = found->second.open) {
      // With on_their_way set, the open run counts as reaching every later seq, so nothing past
      // its first is reported.
      covered.push_back(Span{open->first, on_their_way ? std::numeric_limits<std::int64_t>::max() : open->last});
    }
  }
  std::sort(covered.begin(), covered.end());
  std::int64_t cursor = from;
  for (const Span& span : covered) {
    if (span.last <= cursor) continue;
    // A span may start beyond `to`, so the gap is cut off there.
    if (!joins(span.first, cursor)) out.push_back(Gap{cursor, std::min(span.first - 1, to)});
    cursor = span.last;
    if (cursor >= to) return out;
  }
  out.push_back(Gap{cursor, to});
  return out;
}

std::vector<RealtimeCoverage::Gap> RealtimeCoverage::gaps(std::string_view channel_id, std::int64_t from,
                                                          std::int64_t to) const {
  return uncovered(channel_id, from, to, false);
}

std::uint64_t RealtimeCoverage::missing(std::string_view channel_id, std::int64_t from, std::int64_t to) const {
  std::uint64_t size = 0;
  for (const Gap& gap : uncovered(channel_id, from, to, true)) size += gap.size();
  return size;
}

std::int64_t RealtimeCoverage::stored_up_to(std::string_view channel_id, std::int64_t from,
                                            const std::vector<Filled>& filled) const {
  std::vector<Span> stored;
  for (const Filled& range : filled) {
    if (range.last > range.after) stored.push_back(Span{range.after + 1, range.last});
  }
  if (auto found = channels_.find(channel_id); found != channels_.end()) {
    for (const Run& run : found->second.ended) stored.push_back(Span{run.first, run.last});
    // Only the seqs that did arrive count here, so the open run ends at its real last.
    if (found->second.open) stored.push_back(Span{found->second.open->first, found->second.open->last});
  }
  std::sort(stored.begin(), stored.end());
  std::int64_t cursor = from;
  for (const Span& span : stored) {
    if (!joins(span.first, cursor)) break;
    cursor = std::max(cursor, span.last);
  }
  return cursor;
}

// A run that reaches past the position stays whole, and the channel's entry stays while a run is
// open.
void RealtimeCoverage::settle(std::string_view channel_id, std::int64_t position) {
  auto found = channels_.find(channel_id);
  if (found == channels_.end()) return;
  std::erase_if(found->second.ended, [position](const Run& run) { return run.last <= position; });
  if (found->second.ended.empty() && !found->second.open) channels_.erase(found);
}

}  // namespace quelt::core
