#pragma once

// RealtimeCoverage: which seqs of each channel the realtime frames have stored since the
// channel's position last moved, so that a catch-up fetches only what the store lacks.
//
// The server sends a subscribed channel's changes in seq order, each with the channel's next
// seq, so the frames of one connection form a run: from its first frame on, every seq of the
// channel is stored or still on its way through the socket. A frame that waits in the socket
// is lacking but not missing: it does not count towards a window, though a catch-up may fetch
// it sooner. A run grows only by the next seq: a frame past it shows that the ones between
// never came (one could not be read, say), so the run ends and another begins with it. A run
// ends too with its connection, or before a frame that could not be stored or read; what lies
// between runs, and below the first, is missing unless another path (a send's reply) stored
// it. Plain bookkeeping in memory: on the engine's thread only, nothing fails.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {

class RealtimeCoverage {
 public:
  // Seqs from after + 1 to last, neither stored nor on their way.
  struct Gap {
    std::int64_t after;
    std::int64_t last;
    std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(after); }
    bool operator==(const Gap&) const = default;
  };
  // A range of seqs that a catch-up has fetched: every message in it is stored.
  struct Filled {
    std::int64_t after;
    std::int64_t last;
  };

  // A frame of the channel with that seq was stored.
  void stored(std::string_view channel_id, std::int64_t seq);
  // The message with that seq was stored by another path than the frames (a send's reply): it
  // is not missing, but says nothing of the seqs around it.
  void present(std::string_view channel_id, std::int64_t seq);
  // A frame of the channel could not be stored: the channel's run ends before it.
  void broken(std::string_view channel_id);
  // The realtime connection ended, or a frame of a channel that could not be told was lost:
  // each channel's run ends at its last stored frame.
  void connection_ended();

  // The seqs after `from` up to `to` that the store lacks, lowest first: those still on their
  // way through the socket too.
  std::vector<Gap> gaps(std::string_view channel_id, std::int64_t from, std::int64_t to) const;
  // How many of those seqs are missing: neither stored nor on their way.
  std::uint64_t missing(std::string_view channel_id, std::int64_t from, std::int64_t to) const;
  // The highest seq up to which the channel's messages are stored without a break, going up
  // from `from` through the runs' stored frames and the ranges a catch-up filled.
  std::int64_t stored_up_to(std::string_view channel_id, std::int64_t from, const std::vector<Filled>& filled) const;
  // The channel's position has reached `position`: the runs that end there or below go.
  void settle(std::string_view channel_id, std::int64_t position);

 private:
  struct Run {
    std::int64_t first;
    std::int64_t last;  // the highest seq stored so far
  };
  struct Runs {
    std::vector<Run> ended;   // also the seqs other paths stored, each a run of its own
    std::optional<Run> open;  // of the current connection
  };

  Runs& runs_of(std::string_view channel_id);

  std::vector<Gap> uncovered(std::string_view channel_id, std::int64_t from, std::int64_t to, bool on_their_way) const;

  std::map<std::string, Runs, std::less<>> channels_;
};

}  // namespace quelt::core
