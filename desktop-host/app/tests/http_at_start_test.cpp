// The start-up's HTTP client is the one the shell's requests share: the page's first request
// at a start finds it built instead of building one of its own while the page waits.

#include <gtest/gtest.h>

#include <quelt/host/http_at_start.hpp>
#include <quelt/host/shared_http_client.hpp>

#include <cstddef>
#include <filesystem>

namespace quelt::host {
namespace {

// Each HTTP client runs a thread of its own.
std::size_t threads_of_process() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(HttpAtStart, TheClientBuiltAtTheStartIsTheOneTheRequestsShare) {
  const std::size_t before = threads_of_process();
  prepare_http_at_start();
  const std::size_t started = threads_of_process();
  EXPECT_GT(started, before) << "the start-up's client did not stay";
  (void)shared_http_client();
  EXPECT_EQ(threads_of_process(), started) << "the first request built a client of its own";
}

}  // namespace
}  // namespace quelt::host
