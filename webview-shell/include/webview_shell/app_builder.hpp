#pragma once

// Composes the application: plugins in order, asynchronous URI schemes, the setup hook, the
// handler of the application's own commands and managed state; then builds and runs it.

#include <filesystem>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <webview_shell/app.hpp>
#include <webview_shell/assets.hpp>
#include <webview_shell/invoke.hpp>
#include <webview_shell/permissions.hpp>
#include <webview_shell/plugin.hpp>
#include <webview_shell/result.hpp>
#include <webview_shell/scheme.hpp>

namespace webview_shell {

// An opaque colour.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // relative to the application's origin
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  // For tests: the web view's stand-in microphone and camera instead of the machine's devices.
  bool mock_capture_devices = false;
  // What the window and its web view show until the page paints (the engine's white otherwise),
  // so that a page with a background of its own does not flash white while it loads.
  std::optional<Rgb> background = std::nullopt;
};

// The buttons of the boxes the shell shows for a page's alert(), confirm() and prompt(), in
// the program's language; a box takes its window's title.
struct ScriptDialogLabels {
  std::string ok = "OK";
  std::string cancel = "Cancel";
};

// 8-bit RGBA pixels, row after row; the bytes are lent and must outlive the application.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct AppConfig {
  // The program's name as the desktop shows it (notifications, window grouping).
  std::string name;
  // The application's own origin is "<app_scheme>://localhost".
  std::string app_scheme = "app";
  // Development builds load the windows from this server instead; its origin counts as the
  // application's own.
  std::optional<std::string> dev_url;
  std::vector<WindowConfig> windows;
  // The icon of every window unless the desktop has its own for the program.
  std::optional<WindowIcon> window_icon;
  std::shared_ptr<const AssetSource> assets;
  // Added to every response for the application's own files (a content-security policy),
  // given the loopback entry point's origin ("http://127.0.0.1:<port>", empty when no scheme
  // is served there), which is known only once the application is built.
  std::function<std::vector<Header>(std::string_view loopback_origin)> asset_headers;
  Capability capability;
  std::filesystem::path data_dir;
  std::vector<std::string> argv;  // for a restart
  // Opens http and https links outside the application; the system browser by default.
  std::function<void(const std::string& uri)> open_external;
  ScriptDialogLabels script_dialog_labels;
};

struct SchemeOptions {
  // Also serve the scheme on the loopback entry point, for media elements.
  bool loopback = false;
};

// Returns false when the command is not the application's; otherwise the handler has taken
// the call and answers it, now or later. Runs on the main thread.
using InvokeHandler = std::function<bool(App& app, Invoke& call)>;
using SetupHook = std::function<Result<void>(App& app)>;

class Application : public App {
 public:
  // Runs the setup hooks, opens the windows and runs the event loop until the application
  // exits; gives the exit code.
  virtual Result<int> run() = 0;
};

class AppBuilder {
 public:
  AppBuilder();

  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& async_uri_scheme(std::string scheme, AsyncSchemeHandler handler, SchemeOptions options = {});
  AppBuilder& setup(SetupHook hook);
  AppBuilder& invoke_handler(InvokeHandler handler);
  // The page's bridge is window.<name>; the hosting program names it, before build().
  AppBuilder& page_global(std::string name);
  template <typename T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    state_->manage(std::move(value));
    return *this;
  }

  // Needs the main thread and a display.
  Result<std::unique_ptr<Application>> build(AppConfig config);

  struct Scheme {
    std::string name;
    AsyncSchemeHandler handler;
    SchemeOptions options;
  };

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<Scheme> schemes_;
  SetupHook setup_;
  InvokeHandler invoke_handler_;
  std::string page_global_;
  std::shared_ptr<ManagedState> state_;
};

}  // namespace webview_shell
