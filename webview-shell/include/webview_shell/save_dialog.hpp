#pragma once

// The native dialog in which the user picks where to save a file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace webview_shell {

struct SaveDialogOptions {
  std::string title;
  std::string suggested_name;
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // May be called from any thread; the dialog runs on the main thread and on_done gets the
  // chosen path there, or nothing when the user cancelled.
  virtual void pick(SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> on_done) = 0;
};

}  // namespace webview_shell
