#include "process_memory.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace quelt::host::bench {
namespace {

// The parent's pid from /proc/<pid>/stat: the fourth field, after the name in parentheses
// (which may itself hold spaces and parentheses, hence the last ')').
std::optional<pid_t> parent_of(const std::filesystem::path& proc) {
  std::ifstream in(proc / "stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(name_end + 1));
  std::string state;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

std::optional<ProcessMemory> memory_of(pid_t pid) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::ifstream rollup(proc / "smaps_rollup");
  if (!rollup) return std::nullopt;
  ProcessMemory memory{pid, {}, 0, 0, 0};
  std::ifstream(proc / "comm") >> memory.name;
  bool pss = false;
  for (std::string key; rollup >> key;) {
    std::uint64_t kib = 0;
    if (key == "Pss:") {
      pss = static_cast<bool>(rollup >> memory.pss_kib);
    } else if ((key == "Private_Clean:" || key == "Private_Dirty:") && rollup >> kib) {
      memory.private_kib += kib;
    } else if (key == "Pss_Anon:") {
      rollup >> memory.anonymous_kib;
    }
    rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  if (!pss) return std::nullopt;
  return memory;
}

}  // namespace

std::vector<ProcessMemory> process_tree_memory(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::error_code failed;
  for (std::filesystem::directory_iterator it("/proc", failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    const auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || stop != name.data() + name.size()) continue;
    if (const std::optional<pid_t> parent = parent_of(it->path())) children.emplace(*parent, pid);
  }
  std::vector<ProcessMemory> tree;
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    if (std::optional<ProcessMemory> memory = memory_of(pid)) tree.push_back(std::move(*memory));
    const auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return tree;
}

std::uint64_t total_pss_kib(const std::vector<ProcessMemory>& tree) {
  std::uint64_t total = 0;
  for (const ProcessMemory& process : tree) total += process.pss_kib;
  return total;
}

std::uint64_t total_private_kib(const std::vector<ProcessMemory>& tree) {
  std::uint64_t total = 0;
  for (const ProcessMemory& process : tree) total += process.private_kib;
  return total;
}

std::uint64_t total_anonymous_kib(const std::vector<ProcessMemory>& tree) {
  std::uint64_t total = 0;
  for (const ProcessMemory& process : tree) total += process.anonymous_kib;
  return total;
}

}  // namespace quelt::host::bench
