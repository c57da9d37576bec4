#include "process_memory.hpp"

#include <gtest/gtest.h>
#include <quelt/testing/skip_outside_ci.hpp>
#include <sys/mman.h>
#include <sys/prctl.h>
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

// Reads a byte of every page, so that this process maps them too. Unchecked by the address
// sanitizer, whose check would bring in shadow pages of the block's own, counted as the reader's.
__attribute__((no_sanitize("address"))) void read_pages(const void* block, std::size_t bytes) {
  volatile unsigned sum = 0;
  const auto* first = static_cast<const volatile unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; i += 4096) sum = sum + first[i];
}

// A second process in the child's tree: none, one that only waits, or one that reads the block too.
enum class Grandchild { none, idle, reading };

// What a child does before it tells the parent it is ready.
struct ChildWork {
  std::size_t shared_bytes = 0;  // read of the test's block, so that the child maps them too
  bool twice = false;            // and mapped at a second address, read there too
  std::size_t own = 0;           // written of a block of its own
  Grandchild grandchild = Grandchild::none;
};

// Waits until the test closes `go_on`'s writing end.
void wait_for_the_test(const int go_on[2]) {
  char ignored = 0;
  while (read(go_on[0], &ignored, 1) > 0) {
  }
}

// A child that does `work`, tells the parent through `ready` and waits until the parent closes
// `go_on`'s writing end.
pid_t start_child(void* shared, const ChildWork& work, int ready, const int go_on[2]) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(go_on[1]);
  read_pages(shared, work.shared_bytes);
  pid_t second = 0;
  if (work.grandchild != Grandchild::none) {
    int second_ready[2];
    if (pipe(second_ready) != 0) _exit(1);
    second = fork();
    if (second < 0) _exit(1);
    if (second == 0) {
      close(ready);  // the test's wait ends with the child, whatever this process does
      if (work.grandchild == Grandchild::reading) read_pages(shared, work.shared_bytes);
      const char byte = 1;
      if (write(second_ready[1], &byte, 1) != 1) _exit(1);
      wait_for_the_test(go_on);
      _exit(0);
    }
    close(second_ready[1]);  // so that a grandchild that fails ends the read
    char byte = 0;
    if (read(second_ready[0], &byte, 1) != 1) _exit(1);
  }
  if (work.twice) {
    void* again = mremap(shared, 0, work.shared_bytes, MREMAP_MAYMOVE);
    if (again == MAP_FAILED) _exit(1);
    read_pages(again, work.shared_bytes);
  }
  const std::size_t own = work.own;
  if (own > 0 && touched_block(own, false) == nullptr) _exit(1);
  const char byte = 1;
  if (write(ready, &byte, 1) != 1) _exit(1);
  wait_for_the_test(go_on);
  int status = 0;
  if (second > 0 && (waitpid(second, &status, 0) != second || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) _exit(1);
  _exit(0);
}

// Page frames are shown to root only, and found through a scan of Linux 6.7 and later.
constexpr const char* no_frames = "this user or kernel cannot read page frames";

// What a child's tree holds while the child holds what its work gave it. The tree is the child's
// own: the test's writes while it measures copy pages it shares with the child, and those copies
// are the test's, outside the tree.
struct ChildReading {
  std::optional<std::uint64_t> once_kib;
  std::uint64_t pss_kib = 0;
  bool exited_well = false;
};

ChildReading read_child(void* shared, const ChildWork& work) {
  ChildReading reading;
  int ready[2], go_on[2];
  if (pipe(ready) != 0) return reading;
  if (pipe(go_on) != 0) return reading;
  const pid_t child = start_child(shared, work, ready[1], go_on);
  close(ready[1]);  // so that a child that fails ends the read
  char byte = 0;
  if (child > 0 && read(ready[0], &byte, 1) == 1) {
    const std::vector<ProcessMemory> tree = process_tree_memory(child);
    reading.once_kib = resident_once_kib(tree);
    reading.pss_kib = total_pss_kib(tree);
  }
  close(go_on[1]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  for (int fd : {ready[0], go_on[0]}) close(fd);
  reading.exited_well = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return reading;
}

constexpr std::int64_t block_kib = 16 * 1024, slack_kib = 3 * 1024;

// What `with` holds more than `without`.
std::int64_t added(std::uint64_t with, std::uint64_t without) {
  return static_cast<std::int64_t>(with) - static_cast<std::int64_t>(without);
}

TEST(ResidentOnce, CountsAPageMappedTwiceOrByTwoProcessesOnceAndThePagesAProcessOwns) {
  if (!once_of_this_tree()) QUELT_SKIP_OUTSIDE_CI() << no_frames;
  void* shared = touched_block(16 * mib, true);
  ASSERT_NE(shared, nullptr);
  struct Case {
    const char* what;
    ChildWork work, baseline;
    std::int64_t at_least_kib, below_kib;
  };
  // A sanitizer's own pages for what a child maps and writes come on top, so the upper bounds are
  // what counting the pages twice would add.
  for (const Case& c : {Case{"the block mapped twice adds not the block again", {16 * mib, true, 0}, {16 * mib, false, 0},
                             -slack_kib, block_kib - slack_kib},
                        Case{"a second process of the tree reading the block adds not the block again",
                             {16 * mib, false, 0, Grandchild::reading}, {16 * mib, false, 0, Grandchild::idle}, -slack_kib,
                             block_kib - slack_kib},
                        Case{"a child's own pages are counted", {0, false, 24 * mib}, {}, 24 * 1024 - slack_kib,
                             2 * 24 * 1024 - slack_kib}}) {
    SCOPED_TRACE(c.what);
    const ChildReading baseline = read_child(shared, c.baseline);
    const ChildReading with = read_child(shared, c.work);
    ASSERT_TRUE(baseline.exited_well && with.exited_well);
    ASSERT_TRUE(baseline.once_kib.has_value() && with.once_kib.has_value());
    EXPECT_GE(added(*with.once_kib, *baseline.once_kib), c.at_least_kib);
    EXPECT_LT(added(*with.once_kib, *baseline.once_kib), c.below_kib);
  }
  munmap(shared, 16 * mib);
}

// The point of the figure: a page the measured tree shares with a process outside it (here the
// test itself) is counted whole, where PSS gives the tree only its share.
TEST(ResidentOnce, CountsAPageSharedWithAProcessOutsideTheTreeWhole) {
  if (!once_of_this_tree()) QUELT_SKIP_OUTSIDE_CI() << no_frames;
  void* shared = touched_block(16 * mib, true);
  ASSERT_NE(shared, nullptr);
  const ChildReading without = read_child(shared, {});
  const ChildReading with = read_child(shared, {16 * mib, false, 0});
  munmap(shared, 16 * mib);
  ASSERT_TRUE(without.exited_well && with.exited_well);
  ASSERT_TRUE(without.once_kib.has_value() && with.once_kib.has_value());
  EXPECT_GE(added(*with.once_kib, *without.once_kib), block_kib - slack_kib);
  // PSS gives the child only a share of the block, the test holding the rest.
  EXPECT_LT(added(with.pss_kib, without.pss_kib), block_kib - slack_kib);
}

// A process that has ended counts nothing, and a figure is still given; one whose page map this
// user may not open gives none, rather than a figure short of its pages, and so does one whose
// page frames this user may not see. (Its mappings and a read
// of its page map are refused for the same reason, so only a race could refuse those alone.)
TEST(ResidentOnce, GivesNoFigureWhereAPageMapOrItsFramesAreRefusedAndCountsAnEndedProcessAsNothing) {
  if (getuid() != 0) QUELT_SKIP_OUTSIDE_CI() << "only root can become another user";
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  ASSERT_EQ(waitpid(gone, &status, 0), gone);
  const std::optional<std::uint64_t> of_gone = resident_once_kib({ProcessMemory{gone, "gone", 0, 0, 0}});
  ASSERT_TRUE(of_gone.has_value()) << "a process that has ended gave no figure";
  EXPECT_EQ(*of_gone, 0u);
  // As another user, this process (root's) cannot be read: its pagemap is refused.
  const pid_t test = getpid();
  const pid_t other = fork();
  if (other == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    if (resident_once_kib({ProcessMemory{test, "test", 0, 0, 0}}).has_value()) _exit(1);
    // Its own pages it may read (made readable again after the change of user), but not their
    // frames, which are root's to see.
    if (prctl(PR_SET_DUMPABLE, 1) != 0) _exit(2);
    if (resident_once_kib({ProcessMemory{getpid(), "self", 0, 0, 0}}).has_value()) _exit(3);
    _exit(0);
  }
  ASSERT_GT(other, 0);
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a figure was given for root's process; 2: could not become another user; "
                                       "3: a figure was given without the frames";
}

}  // namespace
}  // namespace quelt::host::bench
