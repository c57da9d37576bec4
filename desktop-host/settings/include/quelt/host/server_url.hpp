#pragma once

// ServerUrl: the server base URL of the shell's own services (the REST proxy, saving
// attachments, the media scheme, the application configuration), held as managed state.
// The engine does not read it: it keeps the URL of its last connect.
//
// Where it comes from at start-up: QUELT_SERVER_URL when set and UTF-8 (taken exactly as
// found, even empty), else the trimmed "server-url" setting file when not blank, else the
// build's default. set_server_url normalises a typed URL, writes the file and only then
// makes the URL current.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <quelt/base/result.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/environment.hpp>

namespace quelt::host {

// The build's default server ("https://" and a 16-character host).
std::string_view builtin_server_url();

class ServerUrl {
 public:
  explicit ServerUrl(std::string url) : url_(std::move(url)) {}

  // Any thread; the lock is held for the copy or the replacement only.
  std::string current() const;
  void replace(std::string url);

 private:
  mutable std::mutex mutex_;
  std::string url_;
};

inline std::string current_server_url(const ServerUrl& state) { return state.current(); }

// The setting file's path; creates the configuration folder with its parents. The error is
// the folder operation's description.
core::Result<std::filesystem::path, std::string> server_url_file_path(const AppFolders& folders);

// Never fails: every problem with the environment or the file falls back to the next source.
std::string initial_server_url(const core::Result<AppFolders, std::string>& folders, const Environment& environment);

// Trims, drops trailing "/", puts "http://" in front of a text without "://", and checks the
// scheme: "Укажите адрес сервера" or "Поддерживаются только http:// и https://".
core::Result<std::string, std::string> normalise_server_url(std::string_view url);

// The command: the normalised URL is written to the setting file atomically (a temporary file
// beside it, renamed over it), then made current and returned. Any failure changes neither
// the file nor the state.
core::Result<std::string, std::string> set_server_url(const core::Result<AppFolders, std::string>& folders,
                                                      ServerUrl& state, std::string_view url);

}  // namespace quelt::host
