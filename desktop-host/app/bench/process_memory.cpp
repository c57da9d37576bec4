#include "process_memory.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>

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

using Range = std::pair<std::uint64_t, std::uint64_t>;

// Whether a read of a process's files failed because the process has ended meanwhile (its
// directory gone, or its memory with it), rather than for a reason that would make a figure low.
bool ended(int error) { return error == ESRCH || error == ENOENT; }

// The address ranges of a process's mappings with any page in memory, from /proc/<pid>/smaps: a
// mapping's line ("start-end perms ...") and its "Rss:" line after it. The script engine reserves
// tens of gigabytes it never touches; those are not walked. None once the process has ended;
// nullopt where the file cannot be read otherwise.
std::optional<std::vector<Range>> resident_ranges(pid_t pid) {
  std::vector<Range> ranges;
  const int smaps = open(("/proc/" + std::to_string(pid) + "/smaps").c_str(), O_RDONLY | O_CLOEXEC);
  if (smaps < 0) return ended(errno) ? std::optional(ranges) : std::nullopt;
  std::string text;
  char chunk[65536];
  for (ssize_t got; (got = read(smaps, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(smaps);
      return ended(error) ? std::optional(ranges) : std::nullopt;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(smaps);
  Range mapping{0, 0};
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t line_end = std::min(text.find('\n', at), text.size());
    const char* first = text.data() + at;
    const char* last = text.data() + line_end;
    at = line_end + 1;
    if (std::string_view(first, last).starts_with("Rss:")) {
      const char* digits = first + 4;
      while (digits < last && *digits == ' ') ++digits;
      std::uint64_t kib = 0;
      std::from_chars(digits, last, kib);
      if (kib > 0 && mapping.second > mapping.first) ranges.push_back(mapping);
      continue;
    }
    std::uint64_t start = 0, end = 0;
    const auto [dash, start_error] = std::from_chars(first, last, start, 16);
    if (start_error != std::errc() || dash == last || *dash != '-') continue;
    const auto [space, end_error] = std::from_chars(dash + 1, last, end, 16);
    if (end_error == std::errc() && space != last && *space == ' ') mapping = {start, end};
  }
  return ranges;
}

// The kernel's scan of a process's page tables for present pages (Linux 6.7; the C library's
// headers may not have it yet): a range with a few pages in memory out of terabytes (a sanitizer's
// shadow) is then not read page by page.
struct ScanArgument {
  std::uint64_t size, flags, start, end, walk_end, vec, vec_len, max_pages, category_inverted, category_mask,
      category_anyof_mask, return_mask;
};
struct ScanRegion {
  std::uint64_t start, end, categories;
};
constexpr std::uint64_t page_is_present = 1U << 3;
constexpr unsigned long pagemap_scan = _IOWR('f', 16, ScanArgument);

// The runs of `range` whose pages are in memory, none once the process has ended; nullopt where
// the kernel cannot scan (before Linux 6.7: reading a sanitizer's shadow page by page instead
// would take minutes) or the scan fails otherwise.
std::optional<std::vector<Range>> present_runs(int pagemap, const Range& range) {
  std::vector<Range> runs;
  std::vector<ScanRegion> regions(512);
  for (std::uint64_t from = range.first; from < range.second;) {
    ScanArgument scan{sizeof(ScanArgument), 0, from, range.second, 0,
                      reinterpret_cast<std::uintptr_t>(regions.data()), regions.size(), 0, 0,
                      page_is_present, 0, page_is_present};
    const int found = ioctl(pagemap, pagemap_scan, &scan);
    if (found < 0) return ended(errno) ? std::optional(runs) : std::nullopt;
    for (int i = 0; i < found; ++i) runs.emplace_back(regions[static_cast<std::size_t>(i)].start,
                                                      regions[static_cast<std::size_t>(i)].end);
    if (scan.walk_end <= from) break;
    from = scan.walk_end;
  }
  return runs;
}

// Adds the frames of `pid`'s pages in memory to `frames`, read through its open `pagemap`;
// false where they cannot all be read (a process that ends meanwhile adds what was read).
bool count_frames(int pagemap, pid_t pid, std::uint64_t page_size, std::unordered_set<std::uint64_t>& frames) {
  constexpr std::uint64_t present = 1ULL << 63;
  constexpr std::uint64_t frame_bits = (1ULL << 55) - 1;
  const std::optional<std::vector<Range>> ranges = resident_ranges(pid);
  if (!ranges) return false;
  std::vector<Range> runs;
  for (const Range& range : *ranges) {
    std::optional<std::vector<Range>> in_memory = present_runs(pagemap, range);
    if (!in_memory) return false;
    runs.insert(runs.end(), in_memory->begin(), in_memory->end());
  }
  std::vector<std::uint64_t> entries(4096);
  for (const auto& [start, end] : runs) {
    for (std::uint64_t page = start / page_size; page < end / page_size;) {
      const std::uint64_t count = std::min<std::uint64_t>(entries.size(), end / page_size - page);
      const ssize_t got = pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                static_cast<off_t>(page * sizeof(std::uint64_t)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return ended(errno);
      if (got == 0) return true;  // its memory is gone: ended meanwhile
      const auto read = static_cast<std::uint64_t>(got) / sizeof(std::uint64_t);
      for (std::uint64_t i = 0; i < read; ++i) {
        if ((entries[i] & present) == 0) continue;
        const std::uint64_t frame = entries[i] & frame_bits;
        if (frame == 0) return false;  // the frames are hidden from this user
        frames.insert(frame);
      }
      page += read;
    }
  }
  return true;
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

std::optional<std::uint64_t> resident_once_kib(const std::vector<ProcessMemory>& tree) {
  const auto page_size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::unordered_set<std::uint64_t> frames;
  for (const ProcessMemory& process : tree) {
    const int pagemap = open(("/proc/" + std::to_string(process.pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0 && ended(errno)) continue;
    if (pagemap < 0) return std::nullopt;
    if (!count_frames(pagemap, process.pid, page_size, frames)) {
      close(pagemap);
      return std::nullopt;
    }
    close(pagemap);
  }
  return frames.size() * page_size / 1024;
}

}  // namespace quelt::host::bench
