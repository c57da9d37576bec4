#pragma once

// EngineCommand: the thirteen requests that the shell's threads send to the engine thread.
// Those that want an answer carry a Reply, which the engine answers exactly once; a reply
// destroyed unanswered reaches the waiting side as "dropped".

#include <quelt/base/result.hpp>
#include <quelt/host/one_shot.hpp>
#include <quelt/records/draft.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace quelt::host {

// Success with a value (nothing for void), or the error text the front end is shown.
template <typename T>
using Answer = core::Result<T, std::string>;
template <typename T>
using Reply = OneShotSender<Answer<T>>;

struct EngineCommand {
  struct Connect {
    std::string token;
    std::string user_id;
    std::string server_url;
    std::string channels_json;  // a JSON list of Channel records
    Reply<void> reply;
  };
  struct Disconnect {
    Reply<void> reply;
  };
  struct TrackChannels {
    std::string channels_json;
    Reply<void> reply;
  };
  struct Sync {
    Reply<void> reply;
  };
  struct Flush {
    Reply<void> reply;
  };
  struct EnqueueMessage {
    std::string channel_id;
    core::Draft draft;
    Reply<std::string> reply;  // the new message's client_msg_id
  };
  struct MarkRead {
    std::string channel_id;
    std::int64_t seq = 0;
    Reply<void> reply;
  };
  struct LoadOlder {
    std::string channel_id;
    std::int64_t before_seq = 0;
    std::int64_t limit = 0;
    Reply<std::uint64_t> reply;  // how many messages came
  };
  struct State {
    Reply<std::string> reply;  // the snapshot as JSON text, or "null"
  };
  struct SendFrame {
    std::string text;  // one complete WebSocket text frame
  };
  struct Subscribe {
    std::string channel_id;
  };
  struct SetToken {
    std::string token;
  };
  struct Activity {
    bool watching = true;
  };

  using Variant = std::variant<Connect, Disconnect, TrackChannels, Sync, Flush, EnqueueMessage, MarkRead, LoadOlder,
                               State, SendFrame, Subscribe, SetToken, Activity>;

  template <typename Request, typename = std::enable_if_t<std::is_constructible_v<Variant, Request&&>>>
  EngineCommand(Request request) : value(std::move(request)) {}  // NOLINT: any request is a command

  Variant value;
};

}  // namespace quelt::host
