#pragma once

// The figures that need a process of their own: the bench runs itself again with a role as its
// first argument, and that child writes its finding (JSON) to the file named last. A start is
// then a real process start, and a process's memory is that of one window only.
//
//   --sign-in <server> <home>       signs in and leaves the session in <home>
//   --cold-start <server> <home>    starts the program in <home>; {"painted", "first_paint": ms since the
//                                   epoch, "timeline": the page's points (start_timeline in program_steps.hpp)}
//   --frames <stored> <count>       the frame figures against a server of its own (frame_latency.hpp);
//                                   {"stored", "to_dom", "to_state", "to_socket", "floor"}: ms per frame
//   --burst <stored> <channel>      a burst into the channel (burst_figures.hpp)
//   --memory <server>               signs in, stores the whole open channel, lets the page settle;
//                                   {"stored", "pss_kib", "processes": [{"name", "pss_kib"}]}
//   --empty-window <width> <height> an empty web-view window of that size; {"painted", "pss_kib", "processes"}
//   --capture <server> <home> <file>
//                                   starts the program in <home> and writes its first screen, as the list
//                                   is painted, to <file> as a page (static_copy in program_steps.hpp);
//                                   {"elements", "images"}: what the screen held then
//   --static-window <width> <height> <file>
//                                   that page loaded as the empty window's is; the same finding
//   --soak <server> <minutes>       signs in and uses the program for that long, bob posting into the
//                                   open channel every second and the user switching between the bench
//                                   account's two channels every minute; {"early", "late"}: memory
//                                   findings at 5 minutes (or the end, if sooner) and at the end
//
// Each child ends with status 0 once its finding is written, 1 with the failure on stderr.

#include <quelt/base/result.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelt::host::bench {

// The child's role when `argv` names one, and then its exit status.
std::optional<int> run_as_child(int argc, char** argv);

struct ChildRun {
  double started_ms = 0;  // when the parent started it, ms since the epoch
  std::string finding;    // the JSON it wrote
};

// Runs this program as a child with `arguments` (a role and its values; the result file is
// added); fails when the child fails or writes nothing.
core::Result<ChildRun, std::string> run_child(std::vector<std::string> arguments,
                                              const std::filesystem::path& result_file);

// The empty window's role at the program's window size: its window's and page's pixel buffers
// grow with the size, and they are no part of what the program holds beyond an empty window.
std::vector<std::string> empty_window_role();

// The role of the page in `file` loaded as the empty window's, at the same size.
std::vector<std::string> static_window_role(const std::filesystem::path& file);

}  // namespace quelt::host::bench
