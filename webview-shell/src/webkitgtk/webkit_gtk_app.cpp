/*
 * Assembles the application and carries it from start to exit. build checks its input, constructs
 * the app and calls start, which prepares the web context, the schemes and the loopback server;
 * run then sets up the plugins, opens the windows and stays in the GTK loop until a job ends it. A
 * page's message goes through handle_message to the dispatcher, and the reply returns as a job on
 * the main-thread queue, as events do. The window map is reached under its mutex; the exit code
 * and restart flag are written by posted jobs and read after the loop.
 */
#include "webkit_gtk_app.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <webview_shell/event_name.hpp>
#include <quelt/process/private_files.hpp>
#include <webview_shell/platform.hpp>

#include "glib_string.hpp"
#include "ipc_message.hpp"
#include "uri_schemes.hpp"
#include "web_view_window.hpp"

namespace webview_shell {

namespace {
// The idle source holds only a weak reference: a queue that is gone is not drained.
void wake_main_loop(const std::weak_ptr<MainThreadQueue>& queue) {
  // At default priority, above GLib's usual idle priority, so pending redraws do not hold back
  // replies and events.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        // The locked pointer keeps the queue alive for the length of the drain.
        if (auto alive = static_cast<std::weak_ptr<MainThreadQueue>*>(data)->lock()) alive->drain();
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<MainThreadQueue>(queue),
      [](gpointer data) { delete static_cast<std::weak_ptr<MainThreadQueue>*>(data); });
}

std::string random_key() { return GlibString(g_uuid_string_random()).get(); }

Result<void> set_default_window_icon(const WindowIcon& icon) {
  // Both sides are widened before multiplying, so a large icon does not overflow int. Four bytes a
  // pixel: 32 by 32 needs exactly 4096.
  const bool sized = icon.width > 0 && icon.height > 0 &&
                     icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
  if (!sized) return unexpected(std::string("the window icon's pixels do not match its size"));
  // The pixels are not copied and must stay in place while the pixbuf is in use; here they belong
  // to config_. Each row is width * 4 bytes, 128 for a width of 32.
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf.get());
  return {};
}
}  // namespace

WebKitGtkApp::WebKitGtkApp(AppConfig config, std::string page_global, Dispatcher dispatcher, SetupHook setup,
                           std::shared_ptr<ManagedState> state)
    : config_(std::move(config)),
      dispatcher_(std::move(dispatcher)),
      setup_(std::move(setup)),
      state_(std::move(state)) {
  // Captures `this` rather than the shared pointer, which would make the queue own itself. queue_
  // is read when the callback runs, by which time it has been assigned.
  queue_ = std::make_shared<MainThreadQueue>([this] { wake_main_loop(queue_); });
  if (!config_.open_external) config_.open_external = &open_in_system_browser;
  bridge_.global = std::move(page_global);
  bridge_.key = random_key();
}

// Members go only after this body, runtime_ first, so its tasks may still be posting here: the
// queue is closed but not reset, and they still have an object to call.
WebKitGtkApp::~WebKitGtkApp() {
  queue_->close();
  loopback_.reset();
  std::map<std::string, std::shared_ptr<WebViewWindow>, std::less<>> windows;
  {
    // Only the swap happens under the lock. The windows are destroyed after it, so no GTK teardown
    // runs while the mutex is held.
    std::lock_guard lock(windows_mutex_);
    windows.swap(windows_);
  }
  windows.clear();
}

Result<void> WebKitGtkApp::start(std::vector<AppBuilder::Scheme> schemes) {
  if (!config_.assets) return unexpected(std::string("no application assets"));
  const std::filesystem::path web_data = config_.data_dir / "webview" / "data";
  const std::filesystem::path web_cache = config_.data_dir / "webview" / "cache";
  // What the pages store (a signed-in session among it) is the user's alone. Folders that
  // cannot be made leave the pages without storage, as WebKit would.
  for (const auto& folder : {config_.data_dir / "webview", web_data, web_cache}) {
    (void)quelt::core::make_private_folder(folder);
  }
  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr));
  context_ = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));

  // The application's own pages: its asset scheme and, in development, the development
  // server. The asynchronous schemes serve what those pages load, never a page of their own.
  if (config_.dev_url) app_pages_.add_origin(*config_.dev_url);
  if (config_.window_icon) {
    if (auto icon = set_default_window_icon(*config_.window_icon); !icon) return icon;
  }
  app_pages_.add_scheme(config_.app_scheme);

  std::map<std::string, LoopbackHandler, std::less<>> loopback_schemes;
  for (auto& scheme : schemes) {
    // The handler is copied, not moved, since the loopback entry below may need it too.
    register_async_scheme(context_.get(), scheme.name, *this, scheme.handler, queue_);
    if (scheme.options.loopback) {
      loopback_schemes[scheme.name] = [this, handler = scheme.handler](SchemeRequest request,
                                                                       SchemeResponder responder) {
        handler(*this, std::move(request), std::move(responder));
      };
    }
  }
  if (!loopback_schemes.empty()) {
    // Collected now because the map is moved into the server, and the names are needed again for
    // the base URLs.
    std::vector<std::string> names;
    for (const auto& entry : loopback_schemes) names.push_back(entry.first);
    auto server = LoopbackServer::start(std::move(loopback_schemes), runtime_);
    if (!server) return unexpected(std::move(server).error());
    loopback_ = std::move(*server);
    // bridge_script writes these settings into each window's script, so they must be complete
    // before the first window opens.
    for (const auto& name : names) bridge_.loopback_bases[name] = loopback_->base_url(name);
  }
  // Known only once the server runs, hence the asset scheme is registered last: its headers may
  // have to name this origin. Empty when no scheme asked for loopback.
  const std::string loopback_origin = loopback_ ? loopback_->origin() : std::string();
  register_asset_scheme(context_.get(), config_.app_scheme, config_.assets,
                        config_.asset_headers ? config_.asset_headers(loopback_origin) : std::vector<Header>());
  return {};
}

// Null for an unknown label. The caller's pointer can outlive the GTK window; requests such as
// show then return an error.
std::shared_ptr<Window> WebKitGtkApp::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

Result<void> WebKitGtkApp::emit(std::string_view event, std::string payload_json) {
  return emit(event, std::move(payload_json), [] {});
}

// Success means the event was queued, not that a page received it. With an invalid name `taken` is
// not called. taken_by_all points at nothing, yet its deleter still runs once, when the last copy
// goes: with two windows, after both calls have ended and the job itself is gone.
Result<void> WebKitGtkApp::emit(std::string_view event, std::string payload_json, std::function<void()> taken) {
  if (!is_valid_event_name(event)) return unexpected("invalid event name: " + std::string(event));
  // Every page's delivery holds it; whoever lets go last (the last page's call, the job that
  // found no page, the closed queue that dropped the job) calls `taken`.
  std::shared_ptr<void> taken_by_all(nullptr, [taken = std::move(taken)](void*) { taken(); });
  // Shared by every page's delivery, uncopied.
  auto payload = std::make_shared<const std::string>(std::move(payload_json));
  post([this, event = std::string(event), payload = std::move(payload), taken_by_all = std::move(taken_by_all)] {
    // Strong references taken under the lock, so delivery runs without it and a window removed
    // meanwhile stays valid. One already closed returns from deliver at once and lets go of its
    // share.
    std::vector<std::shared_ptr<WebViewWindow>> targets;
    {
      std::lock_guard lock(windows_mutex_);
      for (const auto& entry : windows_) targets.push_back(entry.second);
    }
    for (const auto& target : targets) target->deliver("event", event, true, payload, taken_by_all);
  });
  return {};
}

Result<void> WebKitGtkApp::run_on_main(std::function<void()> job) { return queue_->run_and_wait(std::move(job)); }

void WebKitGtkApp::exit(int code) {
  post([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

void WebKitGtkApp::restart() {
  post([this] {
    // run looks at this before exit_code_, so a restart wins over an exit code set earlier.
    restart_ = true;
    gtk_main_quit();
  });
}

void WebKitGtkApp::open_external(const std::string& uri) const { config_.open_external(uri); }

std::string WebKitGtkApp::start_url(const WindowConfig& window_config) const {
  // The host page is loaded as the origin's root, which the asset scheme answers with it:
  // a client router has a route for "/" but none for "/index.html".
  const std::string path = window_config.url == "index.html" ? "" : window_config.url;
  // The path is appended as it is, so dev_url must bring its own trailing slash if the path is not
  // empty.
  if (config_.dev_url) return *config_.dev_url + path;
  return config_.app_scheme + "://localhost/" + path;
}

void WebKitGtkApp::open_window(const WindowConfig& window_config) {
  // Must be owned by a shared_ptr: handle_message calls shared_from_this on it.
  auto window = std::make_shared<WebViewWindow>(*this, context_.get(), window_config, bridge_script(bridge_));
  {
    std::lock_guard lock(windows_mutex_);
    // Entered before loading, so that a command from the page's first script can find its window
    // by label. Labels must differ: a repeated one replaces the earlier entry.
    windows_[window_config.label] = window;
  }
  window->load(start_url(window_config));
}

void WebKitGtkApp::window_closed(const std::string& label) {
  // Dropped later: the window is still inside its own signal handler.
  post([this, label] {
    // Declared outside the locked block, so the window's last reference is not dropped under the
    // mutex.
    std::shared_ptr<WebViewWindow> closed;
    bool last = false;
    {
      std::lock_guard lock(windows_mutex_);
      auto found = windows_.find(label);
      if (found == windows_.end()) return;
      closed = std::move(found->second);
      windows_.erase(found);
      last = windows_.empty();
    }
    if (last) gtk_main_quit();
  });
}

void WebKitGtkApp::handle_message(WebViewWindow& window, const std::string& text) {
  auto message = parse_ipc_message(text);
  // Without the key the message does not come from this run's bridge in a top frame.
  if (!message || message->key != bridge_.key) return;
  // Judged by the address the view shows now, not by anything in the message. No view or no
  // address counts as not local.
  const gchar* uri = window.web_view() ? webkit_web_view_get_uri(window.web_view()) : nullptr;
  const bool local = uri && app_pages_.contains(uri);
  // Weak, so a slow command does not keep a closed window alive; its late reply is dropped.
  std::weak_ptr<WebViewWindow> target = window.shared_from_this();
  InvokeResponder responder(message->command, [queue = std::weak_ptr<MainThreadQueue>(queue_), target,
                                               id = message->id](bool ok, std::string reply) {
    auto alive = queue.lock();
    if (!alive) return;
    alive->post([target, id, ok, reply = std::make_shared<const std::string>(std::move(reply))] {
      if (auto window_alive = target.lock()) window_alive->deliver("reply", id, ok, reply);
    });
  });
  dispatcher_.dispatch(
      *this, Invoke{{message->command, std::move(message->args_json), window.label()}, std::move(responder)}, local);
}

Result<int> WebKitGtkApp::run() {
  // Plugins come first, then the setup hook, then the windows: a failure returns before any page
  // is loaded.
  for (const auto& plugin : dispatcher_.plugins()) {
    if (auto ready = plugin->setup(*this); !ready) return unexpected(std::move(ready).error());
  }
  if (setup_) {
    if (auto ready = setup_(*this); !ready) return unexpected(std::move(ready).error());
  }
  for (const auto& window_config : config_.windows) open_window(window_config);
  gtk_main();
  // The loop is over, so nothing would drain further jobs.
  queue_->close();
  if (restart_) {
    std::vector<char*> argv;
    // By reference, as argv points into config_'s own strings; copies would leave it dangling.
    for (auto& arg : config_.argv) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The new image takes the umask it starts with for the session's.
    if (const std::optional<mode_t> session = quelt::core::session_umask()) ::umask(*session);
    ::execv("/proc/self/exe", argv.data());
    // Reached only when execv fails: on success the process image is replaced and no destructor
    // runs.
    return unexpected("restart failed: " + std::string(std::strerror(errno)));
  }
  return exit_code_;
}

// Building needs the platform, so it lives with the backend.
Result<std::unique_ptr<Application>> AppBuilder::build(AppConfig config) {
  if (!is_page_global_name(page_global_)) return unexpected("invalid page global name: \"" + page_global_ + "\"");
  if (!config.name.empty()) {
    // Set before GTK initialises, which takes the windows' class from the program name.
    g_set_prgname(config.name.c_str());
    g_set_application_name(config.name.c_str());
  }
  if (!gtk_init_check(nullptr, nullptr)) return unexpected(std::string("cannot open a display"));
  // Copied, so the config moved into the app keeps its own capability whole.
  Capability capability = config.capability;
  // Moves the builder's parts out, all but the shared state_, so a builder is good for one build
  // that gets this far.
  auto app = std::make_unique<WebKitGtkApp>(
      std::move(config), std::move(page_global_),
      Dispatcher(PermissionAuthority(std::move(capability)), std::move(plugins_), std::move(invoke_handler_)),
      std::move(setup_), state_);
  if (auto started = app->start(std::move(schemes_)); !started) return unexpected(std::move(started).error());
  return std::unique_ptr<Application>(std::move(app));
}

}  // namespace webview_shell
