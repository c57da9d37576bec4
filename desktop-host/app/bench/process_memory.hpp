#pragma once

// The memory a program holds with all of its helper processes: the proportional set size
// (shared pages split between the processes that map them) of a process and of every process
// below it, as the kernel's /proc/<pid>/smaps_rollup gives it, and the part of it that is the
// process's own (private pages), which other processes that map the same libraries do not
// change. Linux only.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quelt::host::bench {

struct ProcessMemory {
  pid_t pid = 0;
  std::string name;  // /proc/<pid>/comm
  std::uint64_t pss_kib = 0;
  std::uint64_t private_kib = 0;  // Private_Clean + Private_Dirty
};

// The process `root` and its descendants, root first; a process that ends meanwhile is left
// out.
std::vector<ProcessMemory> process_tree_memory(pid_t root);

std::uint64_t total_pss_kib(const std::vector<ProcessMemory>& tree);
std::uint64_t total_private_kib(const std::vector<ProcessMemory>& tree);

}  // namespace quelt::host::bench
