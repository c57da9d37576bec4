// Plugin commands' argument objects as pages send them: the first byte picks the command,
// the rest is its argument text. No crash and no exception; every call is answered; what a
// command accepts is what the page wrote (the notification's texts, the exit code), and the
// notification's texts reach the desktop as plain text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <webview_shell/plugins/process.hpp>
#include <webview_shell/plugins/updater.hpp>

#include "../tests/fake_app.hpp"
#include "markup.hpp"
#include "plugins/notification_args.hpp"

namespace {

using namespace webview_shell;

void check(bool condition) {
  if (!condition) std::abort();
}

class IdleUpdater final : public Updater {
 public:
  void check(std::function<void(Result<std::optional<UpdateInfo>>)> done) override {
    done(std::optional<UpdateInfo>());
  }
  void download_and_install(std::function<void(const DownloadEvent&)> on_event,
                            std::function<void(Result<void>)> done) override {
    on_event(DownloadFinished{});
    done({});
  }
};

void check_notify(std::string_view args_json) {
  auto notification = notification_args("plugin:notification|notify", args_json);
  if (!notification) return;
  const auto options = nlohmann::json::parse(args_json).at("options");
  check(options.at("title") == notification->title);
  check(options.contains("body") ? options.at("body") == notification->body : notification->body.empty());
  // Markup-reading notification servers show the escaped text as written: no tag can open
  // and every '&' starts an entity.
  for (const auto& text : {notification->title, notification->body}) {
    std::string shown = escape_markup(text);
    check(shown.find_first_of("<>\"'") == std::string::npos);
    for (auto amp = shown.find('&'); amp != std::string::npos; amp = shown.find('&', amp + 1)) {
      auto rest = std::string_view(shown).substr(amp);
      check(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
            rest.starts_with("&quot;") || rest.starts_with("&apos;"));
    }
  }
}

void call(Plugin& plugin, std::string_view command, std::string_view args_json) {
  static testing::FakeApp app;
  const std::string full = "plugin:" + std::string(plugin.name()) + "|" + std::string(command);
  testing::Answer answer;
  app.exit_code.reset();
  {
    Invoke invoke{{full, std::string(args_json), "main"}, answer.responder(full)};
    check(plugin.invoke(app, command, invoke));
  }
  answer.wait();
  if (command == "exit") {
    check(answer.ok == app.exit_code.has_value());
    if (answer.ok) check(std::to_string(*app.exit_code) == nlohmann::json::parse(args_json).at("code").dump());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view args(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const auto process = process_plugin();
  static const auto updater = updater_plugin(std::make_shared<IdleUpdater>());
  switch (data[0] % 3) {
    case 0: check_notify(args); break;
    case 1: call(*process, "exit", args); break;
    default: call(*updater, "download_and_install", args); break;
  }
  return 0;
}
