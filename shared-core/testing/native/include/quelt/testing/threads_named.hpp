#pragma once

// How many threads of this process run under a name (as pthread_setname_np set it), read from
// /proc/self/task: a test's view of the threads a component started or let end.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quelt::core::testing {

inline int threads_named(std::string_view name) {
  int found = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string named;
    std::getline(comm, named);
    if (named == name) ++found;
  }
  return found;
}

}  // namespace quelt::core::testing
