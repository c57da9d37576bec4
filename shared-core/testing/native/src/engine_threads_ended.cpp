// Compiled into every native test program: before the program ends, it waits for the engine
// threads its last tests let go of. A thread still ending when the process exits would leave
// OpenSSL's per-thread error state behind (the library's exit handler has run by then), which
// LeakSanitizer then reports among the program's leaks.

#include "../include/quelt/testing/threads_named.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

int engine_threads() { return quelt::core::testing::threads_named("quelt-engine"); }

class EngineThreadsEnded final : public ::testing::Environment {
 public:
  void TearDown() override {
    // The limit only catches a thread that never ends (its handle kept to the end), which fails
    // the program here rather than as a leak report far from its cause.
    for (int i = 0; i < 1000 && engine_threads() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (const int left = engine_threads(); left > 0) ADD_FAILURE() << left << " engine threads never ended";
  }
};

[[maybe_unused]] ::testing::Environment* const waiting = ::testing::AddGlobalTestEnvironment(new EngineThreadsEnded);

}  // namespace
