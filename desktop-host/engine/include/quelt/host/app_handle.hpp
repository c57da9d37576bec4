#pragma once

// AppHandle: what the engine needs of the running application. The shell's application
// implements it over its window and folders; tests record what the engine emits. Both members
// may be called from any thread (the engine calls them on the engine thread).

#include <quelt/base/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace quelt::host {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends the event with its JSON payload to every web view, in the order of the calls; the
  // error is the shell's text.
  virtual core::Result<void, std::string> emit(std::string_view event, std::string payload_json) = 0;
  // The application data folder (it may not exist yet), or the shell's error text.
  virtual core::Result<std::filesystem::path, std::string> app_data_dir() const = 0;
};

}  // namespace quelt::host
