// Checks that the compiler of this build runs our coroutines: the compat header resolves,
// a coroutine suspends, resumes and returns its value. Runs natively and under Node.
#include <quelt/base/coroutine.hpp>

#include <gtest/gtest.h>

#include <utility>

namespace quelt::core {
namespace {

struct Generator {
  struct promise_type {
    int value = 0;
    Generator get_return_object() { return Generator{coro::coroutine_handle<promise_type>::from_promise(*this)}; }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    coro::suspend_always yield_value(int v) noexcept {
      value = v;
      return {};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
  explicit Generator(coro::coroutine_handle<promise_type> h) : handle(h) {}
  Generator(Generator&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  Generator(const Generator&) = delete;
  ~Generator() {
    if (handle) handle.destroy();
  }
  coro::coroutine_handle<promise_type> handle;
};

Generator count_to(int n) {
  for (int i = 1; i <= n; ++i) co_yield i;
}

TEST(Toolchain, CoroutineSuspendsAndResumes) {
  Generator g = count_to(3);
  int sum = 0;
  for (g.handle.resume(); !g.handle.done(); g.handle.resume()) sum += g.handle.promise().value;
  EXPECT_EQ(sum, 6);
}

}  // namespace
}  // namespace quelt::core
