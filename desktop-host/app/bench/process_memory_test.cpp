#include "process_memory.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quelt::host::bench {
namespace {

constexpr std::size_t mib = 1024 * 1024;

// A block of `bytes` in memory, every page written; `shared` keeps it one block across a fork.
void* touched_block(std::size_t bytes, bool shared) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, (shared ? MAP_SHARED : MAP_PRIVATE) | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  std::memset(block, 1, bytes);
  return block;
}

std::optional<std::uint64_t> once_of_this_tree() { return resident_once_kib(process_tree_memory(getpid())); }

// A child that reads every page of `shared` (so that it maps them too), writes a block of its own
// of `own` bytes, tells the parent through `ready` and waits until the parent closes `go_on`'s
// writing end.
pid_t start_child(const void* shared, std::size_t shared_bytes, std::size_t own, int ready, const int go_on[2]) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(go_on[1]);
  volatile unsigned sum = 0;
  const auto* bytes = static_cast<const volatile unsigned char*>(shared);
  for (std::size_t i = 0; i < shared_bytes; i += 4096) sum = sum + bytes[i];
  if (own > 0 && touched_block(own, false) == nullptr) _exit(1);
  const char byte = 1;
  if (write(ready, &byte, 1) != 1) _exit(1);
  char ignored = 0;
  while (read(go_on[0], &ignored, 1) > 0) {
  }
  _exit(0);
}

// Page frames are shown to root only, and found through a scan of Linux 6.7 and later.
constexpr const char* no_frames = "this user or kernel cannot read page frames";

TEST(ResidentOnce, CountsAPageTheTreeSharesOnceAndThePagesEachProcessOwns) {
  if (!once_of_this_tree()) GTEST_SKIP() << no_frames;
  void* shared = touched_block(16 * mib, true);
  ASSERT_NE(shared, nullptr);
  const std::uint64_t alone = *once_of_this_tree();
  ASSERT_GE(alone, 16 * mib / 1024);

  struct Case {
    const char* what;
    std::size_t own;  // what the child writes of its own
    // The tree's growth with the child in it. The child's own writes (its stack, a sanitizer's
    // bookkeeping) add some pages too: only the block's pages are bounded.
    std::uint64_t at_least_kib;
    std::optional<std::uint64_t> below_kib;
  };
  for (const Case& c : {Case{"a child mapping the same block adds not the block again", 0, 0, 8 * 1024},
                        Case{"a child's own pages are counted", 24 * mib, 24 * 1024, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    int ready[2], go_on[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const pid_t child = start_child(shared, 16 * mib, c.own, ready[1], go_on);
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const std::optional<std::uint64_t> with_child = once_of_this_tree();
    close(go_on[1]);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], go_on[0]}) close(fd);
    ASSERT_TRUE(with_child.has_value());
    EXPECT_GE(*with_child, alone + c.at_least_kib);
    if (c.below_kib) {
      EXPECT_LT(*with_child, alone + *c.below_kib);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  munmap(shared, 16 * mib);
}

// A child's tree measured while the child holds what `start_child` gives it.
struct ChildReading {
  std::optional<std::uint64_t> once_kib;
  std::uint64_t pss_kib = 0;
  bool exited_well = false;
};

ChildReading read_child(const void* shared, std::size_t shared_bytes) {
  ChildReading reading;
  int ready[2], go_on[2];
  if (pipe(ready) != 0) return reading;
  if (pipe(go_on) != 0) return reading;
  const pid_t child = start_child(shared, shared_bytes, 0, ready[1], go_on);
  char byte = 0;
  if (child > 0 && read(ready[0], &byte, 1) == 1) {
    const std::vector<ProcessMemory> tree = process_tree_memory(child);
    reading.once_kib = resident_once_kib(tree);
    reading.pss_kib = total_pss_kib(tree);
  }
  close(go_on[1]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], go_on[0]}) close(fd);
  reading.exited_well = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return reading;
}

// The point of the figure: a page the measured tree shares with a process outside it (here the
// test itself) is counted whole, where PSS gives the tree only its share. Two children, one
// reading the block and one not, show what the block adds.
TEST(ResidentOnce, CountsAPageSharedWithAProcessOutsideTheTreeWhole) {
  if (!once_of_this_tree()) GTEST_SKIP() << no_frames;
  void* shared = touched_block(16 * mib, true);
  ASSERT_NE(shared, nullptr);
  const ChildReading without = read_child(shared, 0);
  const ChildReading with = read_child(shared, 16 * mib);
  munmap(shared, 16 * mib);
  ASSERT_TRUE(without.exited_well && with.exited_well);
  ASSERT_TRUE(without.once_kib.has_value() && with.once_kib.has_value());
  constexpr std::int64_t block_kib = 16 * 1024, slack_kib = 3 * 1024;
  const auto added = [](std::uint64_t after, std::uint64_t before) {
    return static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
  };
  EXPECT_GE(added(*with.once_kib, *without.once_kib), block_kib - slack_kib);
  // PSS gives the child only a share of the block, the test holding the rest.
  EXPECT_LT(added(with.pss_kib, without.pss_kib), block_kib - slack_kib);
}

}  // namespace
}  // namespace quelt::host::bench
