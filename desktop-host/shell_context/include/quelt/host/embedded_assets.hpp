#pragma once

// The shell's asset source over the embedded tables: a file by its exact path, decompressed
// when asked for. Safe to use from any thread; it only reads constant data.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <webview_shell/assets.hpp>

#include <quelt/host/frontend_assets.hpp>

namespace quelt::host {

class EmbeddedAssets final : public webview_shell::AssetSource {
 public:
  explicit EmbeddedAssets(FrontendAssets assets) : assets_(assets) {}

  // Nothing for a path that is not in the set (the shell's serving rule then falls back).
  std::optional<std::string> get(std::string_view path) const override;
  std::optional<std::string> content_type(std::string_view path) const override;

  const EmbeddedFile* find(std::string_view path) const;
  const FrontendAssets& tables() const { return assets_; }
  // The sum of the compressed bytes of every file.
  std::size_t compressed_size() const;

 private:
  FrontendAssets assets_;
};

}  // namespace quelt::host
