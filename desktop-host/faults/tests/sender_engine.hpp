#pragma once

// The engine thread of a sender program (a process of its own, for the tests that kill it):
// connected as Alice following #general, with an application on the data folder that keeps only
// the last state (a sender lives for minutes: keeping every state would grow with each one).

#include <quelt/host/engine_thread.hpp>

#include "general_channel.hpp"
#include "latest_state_app.hpp"

#include <cstdio>
#include <memory>
#include <optional>

namespace quelt::host::testing {

// None, with the reason on the standard error stream, when Connect fails.
inline std::optional<EngineHandle> connected_sender(const char* data_dir, const char* server_url, const char* token) {
  EngineHandle engine = start_engine_thread(std::make_shared<LatestStateApp>(data_dir));
  const Answer<void> connected =
      engine_request(engine, EngineCommand::Connect{token, "u-alice", server_url, general_only, {}});
  if (!connected) {
    std::fprintf(stderr, "connect: %s\n", connected.error().c_str());
    return std::nullopt;
  }
  return engine;
}

}  // namespace quelt::host::testing
