// soak_sender DATA_DIR SERVER_URL TOKEN FIRST: the engine thread in a process of its own for the
// soak, until it is killed. Connects as Alice following #general and queues a send every 2 s,
// "soak FIRST", "soak FIRST+1", …, printing each client_msg_id on its own line as its enqueue
// is answered, and every 10 s "heap KIB": what its heap holds in use, leaving out what the
// allocator keeps of freed memory. Exit 1 when it cannot connect.

#include "sender_engine.hpp"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  using namespace quelt::host;
  if (argc != 5) {
    std::fprintf(stderr, "usage: soak_sender DATA_DIR SERVER_URL TOKEN FIRST\n");
    return 2;
  }
  std::optional<EngineHandle> connected = testing::connected_sender(argv[1], argv[2], argv[3]);
  if (!connected) return 1;
  const EngineHandle& engine = *connected;
  auto printing = std::make_shared<std::mutex>();
  const long first = std::stol(argv[4]);
  for (long i = first;; ++i) {
    if ((i - first) % 5 == 0) {
      const struct mallinfo2 heap = mallinfo2();
      std::lock_guard lock(*printing);
      std::printf("heap %zu\n", (heap.uordblks + heap.hblkhd) / 1024);
      std::fflush(stdout);
    }
    auto [reply, answered] = one_shot<Answer<std::string>>();
    if (!engine.post(EngineCommand::EnqueueMessage{"c-general", testing::text_draft("soak " + std::to_string(i)),
                                                   std::move(reply)})) {
      return 1;
    }
    std::move(answered).then([printing](std::optional<Answer<std::string>> answer) {
      if (!answer || !answer->has_value()) return;
      std::lock_guard lock(*printing);
      std::printf("%s\n", (*answer)->c_str());
      std::fflush(stdout);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
}
