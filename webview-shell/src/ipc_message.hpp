#pragma once

// The message the bridge script posts for each call: JSON text of
// {"id": text, "key": text, "cmd": text, "args": JSON text of the argument object}.

#include <optional>
#include <string>
#include <string_view>

namespace webview_shell {

struct IpcMessage {
  std::string id;
  std::string key;
  std::string command;
  std::string args_json;
};

// Nothing when the text is not such a message.
std::optional<IpcMessage> parse_ipc_message(std::string_view text);

}  // namespace webview_shell
