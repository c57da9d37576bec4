/*
 * Looks up assets in a map filled at construction, matching the path exactly and returning a copy
 * of the contents, or nullopt when there is no such entry.
 */
#pragma once

// Application files held in a map, for tests.

#include <map>
#include <string>

#include <webview_shell/assets.hpp>

namespace webview_shell::testing {

class MapAssets final : public AssetSource {
 public:
  explicit MapAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  std::optional<std::string> get(std::string_view path) const override {
    auto found = files_.find(std::string(path));
    if (found == files_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace webview_shell::testing
