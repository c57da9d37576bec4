#pragma once

// A burst in the program's window: bob posts 200 messages a second for 10 s through the fake
// server's burst control, on top of the open channel's stored messages (the whole channel read
// into the program's store), into another channel of the open workspace or into the open
// channel. Measured to what the page shows, checked at every drawn frame: the other channel's
// count in the list, or the last row of the open channel's feed, from the burst's last post;
// then a message the user posts right after it, from its Enter to its row, beside the floor of
// the state that carries it (measured right after). The reference in the same run is one
// message from bob into the idle open channel, from its post to its row.

#include <nlohmann/json.hpp>
#include <quelt/base/result.hpp>

#include <filesystem>
#include <string>

namespace quelt::host::bench {

// The child's side (role --burst <stored> <channel id>): {"stored", "reference", "shown",
// "after", "floor", "states", "last_state"}, in ms (states: how many the page was handed);
// "shown" or "after" is null when it did not show within two minutes.
core::Result<nlohmann::json, std::string> burst_child(const std::string& stored, const std::string& channel_id);

// Runs both bursts, each in a program of its own, and prints them beside their references and
// goals; fails when a run fails.
core::Result<void, std::string> print_burst_figures(int stored, const std::filesystem::path& result_file);

}  // namespace quelt::host::bench
