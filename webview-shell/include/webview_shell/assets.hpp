#pragma once

// The application's own files, served at its origin.

#include <optional>
#include <string>
#include <string_view>

namespace webview_shell {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The bytes of the file at an absolute site path ("/index.html"), or nothing.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  // The file's MIME type when the source knows it; otherwise the shell's own by extension.
  virtual std::optional<std::string> content_type(std::string_view /*path*/) const { return std::nullopt; }
};

}  // namespace webview_shell
