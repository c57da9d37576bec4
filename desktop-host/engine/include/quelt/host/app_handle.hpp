#pragma once

// AppHandle: what the engine needs of the running application. The shell's application
// implements it over its window, folders and desktop notifications; tests record what the
// engine emits. Every member may be called from any thread (the engine calls them on the
// engine thread).

#include <quelt/base/result.hpp>
#include <quelt/json/json_value.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quelt::host {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends the event with its JSON payload to every web view, in the order of the calls; the
  // error is the shell's text.
  virtual core::Result<void, std::string> emit(std::string_view event, std::string payload_json) = 0;
  // The same, and `taken` is called once, on any thread, when the pages have run their listeners
  // for the event or can no longer (no page, the page went away, the window closed). Not called
  // when the emission fails.
  virtual core::Result<void, std::string> emit(std::string_view event, std::string payload_json,
                                               std::function<void()> taken) = 0;
  // The application data folder (it may not exist yet), or the shell's error text.
  virtual core::Result<std::filesystem::path, std::string> app_data_dir() const = 0;
  // Shows a realtime "notification" frame as a desktop notification unless the main window has
  // focus. Returns at once (the notification is shown elsewhere) and cannot fail.
  virtual void notify_incoming_message(const core::JsonValue& frame) = 0;
};

}  // namespace quelt::host
