// The IPC envelope reader on any text, and the dispatch of what it reads: no crash; an
// envelope that reads, written again as JSON, reads to the same envelope; a call reaches a
// plugin only from a local page with a grant for its exact command and window, reaches the
// application's handler only from a local page, and is answered exactly once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tests/fake_app.hpp"
#include "dispatcher.hpp"
#include "ipc_message.hpp"

namespace {

using namespace webview_shell;

void check(bool condition) {
  if (!condition) std::abort();
}

// The commands that reached a plugin or the application's handler, in order.
std::vector<std::string> reached;

// Takes every command it is given.
class RecordingPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  bool invoke(App&, std::string_view command, Invoke& call) override {
    reached.push_back("plugin:echo|" + std::string(command));
    call.responder.resolve("null");
    return true;
  }
};

const Dispatcher& dispatcher() {
  static const Dispatcher made = [] {
    Capability capability;
    capability.allowed["plugin:echo|ping"] = Grant{{"main"}};
    capability.allowed["plugin:echo|any"] = Grant{{"*"}};
    capability.allowed["plugin:echo|settings"] = Grant{{"settings"}};
    capability.allowed["plugin:other|ping"] = Grant{{"main"}};
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<RecordingPlugin>());
    return Dispatcher(PermissionAuthority(std::move(capability)), std::move(plugins), [](App&, Invoke& call) {
      reached.push_back(call.request.command);
      call.responder.resolve("null");
      return true;
    });
  }();
  return made;
}

void check_round_trip(const IpcMessage& message) {
  const nlohmann::json json = {
      {"id", message.id}, {"key", message.key}, {"cmd", message.command}, {"args", message.args_json}};
  auto again = parse_ipc_message(json.dump());
  check(again && again->id == message.id && again->key == message.key && again->command == message.command &&
        again->args_json == message.args_json);
}

void check_dispatch(const IpcMessage& message) {
  static testing::FakeApp app;
  // The page's origin is not in the message; the key's length picks it, so both are tried.
  const bool local = message.key.size() % 2 == 0;
  int answers = 0;
  reached.clear();
  dispatcher().dispatch(app,
                        Invoke{{message.command, message.args_json, "main"},
                               InvokeResponder(message.command, [&answers](bool, std::string) { ++answers; })},
                        local);
  check(answers == 1);
  check(reached.size() <= 1);
  if (reached.empty()) return;
  check(local && reached[0] == message.command);
  if (message.command.starts_with("plugin:")) {
    check(message.command == "plugin:echo|ping" || message.command == "plugin:echo|any");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = parse_ipc_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  check_round_trip(*message);
  check_dispatch(*message);
  return 0;
}
