/*
 * Maps a path to a content type by cutting out the last path segment, then the text after its last
 * dot, and looking that up in a fixed table. Whatever finds no match falls back to
 * application/octet-stream, so a caller always has a type to send.
 */
#include "mime.hpp"

#include <array>
#include <utility>

#include <webview_shell/scheme.hpp>

namespace webview_shell {

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> types{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
  }};
  // The directory part goes first, so a dot in a folder name is not taken for an extension:
  // "v1.2/README" leaves "README", which has no dot and gets the fallback.
  auto name_start = path.rfind('/');
  std::string_view name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Only the last dot counts: "app.min.js" yields "js".
  std::string_view extension = name.substr(dot + 1);
  for (const auto& [ext, type] : types) {
    if (header_name_equals(ext, extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace webview_shell
