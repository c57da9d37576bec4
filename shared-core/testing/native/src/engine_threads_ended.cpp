// Compiled into every native test program: before the program ends, it waits for the engine
// threads its last tests let go of. A thread still ending when the process exits would leave
// OpenSSL's per-thread error state behind (the library's exit handler has run by then), which
// LeakSanitizer then reports among the program's leaks.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

int engine_threads() {
  int found = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "quelt-engine") ++found;
  }
  return found;
}

class EngineThreadsEnded final : public ::testing::Environment {
 public:
  void TearDown() override {
    // The limit only catches a thread that never ends (its handle kept to the end).
    for (int i = 0; i < 1000 && engine_threads() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

[[maybe_unused]] ::testing::Environment* const waiting = ::testing::AddGlobalTestEnvironment(new EngineThreadsEnded);

}  // namespace
