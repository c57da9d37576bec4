/*
 * Lets the page check for an update and install one, with the work running as tasks on the app's
 * runtime. invoke matches the command and moves the call's responder into the task, so the answer
 * comes later, from the updater's callback. A download reports on two channels: progress goes out
 * as JSON events under a name the page chose, while success or failure settles the call itself.
 */
#include <webview_shell/plugins/updater.hpp>

#include <webview_shell/app.hpp>
#include <webview_shell/event_name.hpp>

#include <memory>

#include "plugin_args.hpp"

namespace webview_shell {

// A chunk_length of 4096 gives {"event":"Progress","data":{"chunkLength":4096}}; the ordered type
// keeps event ahead of data.
std::string download_event_json(const DownloadEvent& event) {
  nlohmann::ordered_json json;
  if (const auto* started = std::get_if<DownloadStarted>(&event)) {
    json = {{"event", "Started"}, {"data", {{"contentLength", nullptr}}}};
    // An unknown length stays null, so the key is there either way.
    if (started->content_length) json["data"]["contentLength"] = *started->content_length;
  } else if (const auto* progress = std::get_if<DownloadProgress>(&event)) {
    json = {{"event", "Progress"}, {"data", {{"chunkLength", progress->chunk_length}}}};
  } else {
    json = {{"event", "Finished"}};
  }
  return json.dump();
}

namespace {
// The updater's callbacks are copyable functions; the responder they answer through is not.
std::shared_ptr<InvokeResponder> shared(InvokeResponder responder) {
  return std::make_shared<InvokeResponder>(std::move(responder));
}

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(std::shared_ptr<Updater> updater) : updater_(std::move(updater)) {}

  std::string_view name() const override { return "updater"; }

  // False means an unknown command; call is then untouched and its responder still usable.
  bool invoke(App& app, std::string_view command, Invoke& call) override {
    if (command == "check") {
      // The runtime only starts the check; no thread waits for its answer.
      app.runtime().spawn([updater = updater_, responder = shared(std::move(call.responder))] {
        updater->check([responder](Result<std::optional<UpdateInfo>> found) {
          if (!found) return responder->reject(std::move(found).error());
          // Having no update is a success: only a failed check rejects.
          if (!*found) return responder->resolve("null");
          responder->resolve(
              nlohmann::json{{"version", (*found)->version}, {"currentVersion", (*found)->current_version}}.dump());
        });
      });
    } else if (command == "download_and_install") {
      download_and_install(app, call);
    } else {
      return false;
    }
    return true;
  }

 private:
  void download_and_install(App& app, Invoke& call) {
    // The checks answer through call.responder directly, which works only until it is moved into
    // the task below.
    auto args = plugin_args(call.request.command, call.request.args_json);
    if (!args) return call.responder.reject(std::move(args).error());
    auto event = text_arg(call.request.command, *args, "onEvent");
    if (!event) return call.responder.reject(std::move(event).error());
    if (!is_valid_event_name(*event)) {
      return call.responder.reject("invalid args for command " + call.request.command + ": `onEvent` is no event name");
    }
    // The task shares ownership of the updater but only borrows app, which has to outlive the
    // download. A failed emit is ignored and the install goes on.
    app.runtime().spawn(
        [&app, updater = updater_, event = std::move(*event), responder = shared(std::move(call.responder))] {
          updater->download_and_install(
              [&app, event](const DownloadEvent& progress) { (void)app.emit(event, download_event_json(progress)); },
              [responder](Result<void> installed) {
                if (!installed) return responder->reject(std::move(installed).error());
                responder->resolve("null");
              });
        });
  }

  std::shared_ptr<Updater> updater_;
};
}  // namespace

std::unique_ptr<Plugin> updater_plugin(std::shared_ptr<Updater> updater) {
  return std::make_unique<UpdaterPlugin>(std::move(updater));
}

}  // namespace webview_shell
