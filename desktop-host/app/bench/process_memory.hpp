#pragma once

// The memory a program holds with all of its helper processes: the proportional set size
// (shared pages split between the processes that map them) of a process and of every process
// below it, as the kernel's /proc/<pid>/smaps_rollup gives it; the part of it that is the
// process's own (private pages); and its anonymous part (heaps, the script heap, stacks). Only
// the anonymous part stays as it is whatever else runs: a library page counts as private, and
// whole into the PSS, while no other process maps it, and as shared, split, once one does, so
// the other two move by tens of megabytes with the other web views on the machine. Linux only.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelt::host::bench {

struct ProcessMemory {
  pid_t pid = 0;
  std::string name;  // /proc/<pid>/comm
  std::uint64_t pss_kib = 0;
  std::uint64_t private_kib = 0;  // Private_Clean + Private_Dirty
  std::uint64_t anonymous_kib = 0;  // Pss_Anon
};

// The process `root` and its descendants, root first; a process that ends meanwhile is left
// out.
std::vector<ProcessMemory> process_tree_memory(pid_t root);

std::uint64_t total_pss_kib(const std::vector<ProcessMemory>& tree);
std::uint64_t total_private_kib(const std::vector<ProcessMemory>& tree);
std::uint64_t total_anonymous_kib(const std::vector<ProcessMemory>& tree);

// The pages the processes of `tree` have in memory, each counted once however many of them map
// it: what their PSS would be if no other process on the machine mapped the same library pages,
// so it does not move with what else runs. Page frames come from /proc/<pid>/pagemap, which shows
// them to root only, and the kernel's scan for present pages is Linux 6.7's: nullopt without either,
// and where a process's files cannot be read but for its having ended (which counts nothing of it).
std::optional<std::uint64_t> resident_once_kib(const std::vector<ProcessMemory>& tree);

}  // namespace quelt::host::bench
