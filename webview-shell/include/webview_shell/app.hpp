#pragma once

// The running application as commands, plugins and scheme handlers see it. Every member may
// be called from any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <webview_shell/managed_state.hpp>
#include <webview_shell/result.hpp>
#include <webview_shell/task_runtime.hpp>
#include <webview_shell/window.hpp>

namespace webview_shell {

class App {
 public:
  virtual ~App() = default;

  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  // Sends the event with its JSON payload to every web view. Events and command replies
  // reach the pages in the order they were given.
  virtual Result<void> emit(std::string_view event, std::string payload_json) = 0;
  // The same, and `taken` is called once, on the main thread, when every web view has run its
  // listeners for the event or can no longer: no page listens, the page went away or its load
  // was replaced, the window closed, the event loop ended (then on whichever thread drops it).
  // Not called when the emission fails.
  virtual Result<void> emit(std::string_view event, std::string payload_json, std::function<void()> taken) = 0;
  // Runs the job on the main thread, after every job posted before it.
  virtual void post(std::function<void()> job) = 0;
  // Runs the job on the main thread and waits for it (at once when called there); fails
  // when the event loop has ended.
  virtual Result<void> run_on_main(std::function<void()> job) = 0;
  virtual TaskRuntime& runtime() = 0;
  virtual ManagedState& state() = 0;
  // The folder under which the web views keep their website data.
  virtual const std::filesystem::path& data_dir() const = 0;
  // Ends the event loop; the process then ends with the code.
  virtual void exit(int code) = 0;
  // Ends the event loop and starts the program again with the same arguments.
  virtual void restart() = 0;
};

}  // namespace webview_shell
