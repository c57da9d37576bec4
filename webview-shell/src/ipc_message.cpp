/*
 * Reads a posted message into its four text fields, leaving the arguments as unparsed JSON text.
 */
#include "ipc_message.hpp"

#include <nlohmann/json.hpp>

namespace webview_shell {

std::optional<IpcMessage> parse_ipc_message(std::string_view text) {
  // With exceptions turned off, malformed text gives a discarded value, which fails the object
  // test.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  IpcMessage message;
  const std::pair<const char*, std::string*> fields[] = {
      {"id", &message.id}, {"key", &message.key}, {"cmd", &message.command}, {"args", &message.args_json}};
  for (const auto& [key, target] : fields) {
    // A missing field or one of another type refuses the whole message; extra members are ignored.
    auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    *target = found->get<std::string>();
  }
  return message;
}

}  // namespace webview_shell
