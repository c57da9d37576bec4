/*
 * Puts a save dialog into the application's shared state for other code to use; pages get no
 * command from it.
 */
#include <webview_shell/plugins/dialog.hpp>

#include <webview_shell/app.hpp>
#include <webview_shell/platform.hpp>

namespace webview_shell {

namespace {
class DialogPlugin final : public Plugin {
 public:
  explicit DialogPlugin(std::shared_ptr<SaveDialog> dialog) : dialog_(std::move(dialog)) {}

  std::string_view name() const override { return "dialog"; }

  Result<void> setup(App& app) override {
    // A dialog passed in by the caller wins. The system one is made only here because it needs the
    // App, which the constructor does not have.
    if (!dialog_) dialog_ = make_system_save_dialog(app);
    app.state().manage<SaveDialog>(dialog_);
    return {};
  }

  // False for every command tells the caller that this plugin handled none.
  bool invoke(App&, std::string_view, Invoke&) override { return false; }

 private:
  std::shared_ptr<SaveDialog> dialog_;
};
}  // namespace

std::unique_ptr<Plugin> dialog_plugin(std::shared_ptr<SaveDialog> dialog) {
  return std::make_unique<DialogPlugin>(std::move(dialog));
}

}  // namespace webview_shell
