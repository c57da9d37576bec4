// burst_sender DATA_DIR SERVER_URL TOKEN COUNT: the engine thread in a process of its own, for
// the test that kills it. Connects as Alice following #general, queues COUNT sends at once and
// prints each client_msg_id on its own line as its enqueue is answered. Exit 1 on a failure.

#include "sender_engine.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace quelt::host;
  if (argc != 5) {
    std::fprintf(stderr, "usage: burst_sender DATA_DIR SERVER_URL TOKEN COUNT\n");
    return 2;
  }
  std::optional<EngineHandle> connected = testing::connected_sender(argv[1], argv[2], argv[3]);
  if (!connected) return 1;
  const EngineHandle& engine = *connected;
  const int count = std::stoi(argv[4]);
  std::vector<OneShotReceiver<Answer<std::string>>> answers;
  for (int i = 0; i < count; ++i) {
    auto [reply, answered] = one_shot<Answer<std::string>>();
    EngineCommand::EnqueueMessage send{"c-general", testing::text_draft("burst " + std::to_string(i)),
                                       std::move(reply)};
    if (!engine.post(std::move(send))) return 1;
    answers.push_back(std::move(answered));
  }
  for (auto& answered : answers) {
    const std::optional<Answer<std::string>> answer = answered.wait();
    if (!answer || !answer->has_value()) return 1;
    std::printf("%s\n", (*answer)->c_str());
    std::fflush(stdout);
  }
  return 0;
}
