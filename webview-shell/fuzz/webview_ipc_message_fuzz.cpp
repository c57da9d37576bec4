// The IPC envelope reader on any text: no crash; an envelope that reads, written again as
// JSON, reads to the same envelope.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ipc_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using webview_shell::parse_ipc_message;
  auto message = parse_ipc_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  const nlohmann::json json = {
      {"id", message->id}, {"key", message->key}, {"cmd", message->command}, {"args", message->args_json}};
  auto again = parse_ipc_message(json.dump());
  if (!again || again->id != message->id || again->key != message->key || again->command != message->command ||
      again->args_json != message->args_json) {
    std::abort();
  }
  return 0;
}
