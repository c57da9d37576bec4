#pragma once

// From a realtime message frame to the new row in the page's DOM, in the program's window in
// this process, against a fake server of its own: the account's open channel holds `stored`
// messages in the program's store (seeded on the server, then read back to the start), and bob
// posts `frames` messages there one after the other through the control API. Each post is
// timed from just before the request to the row's appearance in the page (the page's clock),
// to the first engine state the page's stores were handed after it, and, for reference, to its
// frame's arrival on a second socket of the same account. After each frame the state's floor is
// measured once with the snapshot that frame left (state_floor.hpp).

#include <quelt/base/result.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quelt::host::bench {

struct FrameLatency {
  std::int64_t stored = 0;     // messages in the open channel's store before the first frame
  std::vector<double> to_dom;  // ms, one per frame
  std::vector<double> to_socket;
  std::vector<double> to_state;
  std::vector<double> floor;  // ms: the snapshot written, carried into the page and parsed there
};

core::Result<FrameLatency, std::string> measure_frame_latency(int stored, int frames);

}  // namespace quelt::host::bench
