/*
 * Lets a page restart or end the application. Both commands resolve the call before they act on
 * the App, and exit does so only after its code has been checked, so a bad argument is rejected
 * and the application keeps running.
 */
#include <webview_shell/plugins/process.hpp>

#include <cstdint>
#include <limits>
#include <optional>

#include <webview_shell/app.hpp>

#include "plugin_args.hpp"

namespace webview_shell {

namespace {
// The exit code when the argument is an integer that an int holds. Non-negative numbers are
// read unsigned, so one past the signed range is refused rather than wrapped.
std::optional<int> exit_code(const nlohmann::json& code) {
  // The JSON parser stores non-negative integers as unsigned. Read as signed, 18446744073709551615
  // would turn into -1 and pass as a valid code.
  if (code.is_number_unsigned()) {
    auto value = code.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(value);
  }
  // Negative integers get past this line; fractions, texts and null do not. Even 1.0 is refused,
  // being stored as a floating-point number.
  if (!code.is_number_integer()) return std::nullopt;
  auto value = code.get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }

  bool invoke(App& app, std::string_view command, Invoke& call) override {
    if (command == "restart") {
      // The reply goes first, since the page may be gone once the restart is under way.
      call.responder.resolve("null");
      app.restart();
    } else if (command == "exit") {
      auto args = plugin_args(call.request.command, call.request.args_json);
      if (!args) {
        call.responder.reject(std::move(args).error());
        return true;
      }
      auto code = args->find("code");
      // A missing code and an unusable one both end up empty and share one message; there is no
      // default exit code.
      std::optional<int> value = code == args->end() ? std::nullopt : exit_code(*code);
      if (!value) {
        call.responder.reject("invalid args for command " + call.request.command + ": `code` must be an integer");
        // True although the call failed: the command was recognised and its responder has been
        // settled.
        return true;
      }
      call.responder.resolve("null");
      app.exit(*value);
    } else {
      return false;
    }
    return true;
  }
};
}  // namespace

std::unique_ptr<Plugin> process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace webview_shell
