// soak_sender DATA_DIR SERVER_URL TOKEN FIRST: the engine thread in a process of its own for the
// soak, until it is killed. Connects as Alice following #general and queues a send every 2 s,
// "soak FIRST", "soak FIRST+1", …, printing each client_msg_id on its own line as its enqueue
// is answered. Exit 1 when it cannot connect.

#include <quelt/host/engine_thread.hpp>

#include "general_channel.hpp"
#include "recording_app.hpp"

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
  EngineHandle engine = start_engine_thread(std::make_shared<testing::RecordingApp>(argv[1]));
  const Answer<void> connected =
      engine_request(engine, EngineCommand::Connect{argv[3], "u-alice", argv[2], testing::general_only, {}});
  if (!connected) {
    std::fprintf(stderr, "connect: %s\n", connected.error().c_str());
    return 1;
  }
  auto printing = std::make_shared<std::mutex>();
  for (long i = std::stol(argv[4]);; ++i) {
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
