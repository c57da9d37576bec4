#include "webview_shell/plugins/process.hpp"

#include <limits>

#include "plugin_args.hpp"
#include "webview_shell/app.hpp"

namespace webview_shell {

namespace {
class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }

  bool invoke(App& app, std::string_view command, Invoke& call) override {
    if (command == "restart") {
      call.responder.resolve("null");
      app.restart();
    } else if (command == "exit") {
      auto args = plugin_args(call.request.command, call.request.args_json);
      if (!args) {
        call.responder.reject(std::move(args).error());
        return true;
      }
      auto code = args->find("code");
      if (code == args->end() || !code->is_number_integer() || code->get<std::int64_t>() < std::numeric_limits<int>::min() ||
          code->get<std::int64_t>() > std::numeric_limits<int>::max()) {
        call.responder.reject("invalid args for command " + call.request.command + ": `code` must be an integer");
        return true;
      }
      call.responder.resolve("null");
      app.exit(static_cast<int>(code->get<std::int64_t>()));
    } else {
      return false;
    }
    return true;
  }
};
}  // namespace

std::unique_ptr<Plugin> process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace webview_shell
