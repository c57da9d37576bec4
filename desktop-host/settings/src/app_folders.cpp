/*
 * Works out the per-user folders from the environment and, as a separate step, makes them private
 * on disk. Both base folders go through the same lookup, and one that cannot be found fails the
 * whole result, so callers get either a complete AppFolders or an error.
 */
#include <quelt/host/app_folders.hpp>
#include <quelt/process/private_files.hpp>

namespace quelt::host {

namespace {
core::Result<std::filesystem::path, std::string> base_folder(const Environment& environment, std::string_view variable,
                                                             std::string_view under_home) {
  // An unset, empty or relative value falls through to HOME, since an empty path is not absolute
  // either. With "rel" here and HOME at "/h", the configuration base is "/h/.config".
  if (auto value = environment.get(variable); value && std::filesystem::path(*value).is_absolute()) {
    return std::filesystem::path(*value);
  }
  if (auto home = environment.get("HOME"); home && std::filesystem::path(*home).is_absolute()) {
    return std::filesystem::path(*home) / under_home;
  }
  return core::unexpected(std::string("unknown path"));
}
}  // namespace

core::Result<AppFolders, std::string> resolve_app_folders(std::string_view identifier, const Environment& environment) {
  auto config = base_folder(environment, "XDG_CONFIG_HOME", ".config");
  if (!config) return core::unexpected(std::move(config).error());
  auto data = base_folder(environment, "XDG_DATA_HOME", ".local/share");
  if (!data) return core::unexpected(std::move(data).error());
  AppFolders folders;
  folders.config_dir = *config / identifier;
  folders.data_dir = *data / identifier;
  folders.local_data_dir = folders.data_dir;
  return folders;
}

core::Result<void, std::string> make_app_folders_private(const AppFolders& folders) {
  core::create_files_private();
  core::Result<void, std::string> made;
  // Folders from resolve_app_folders have equal data_dir and local_data_dir, so the same path is
  // then handled twice.
  for (const std::filesystem::path* folder : {&folders.config_dir, &folders.data_dir, &folders.local_data_dir}) {
    auto private_folder = core::make_private_folder(*folder);
    if (!private_folder && made) made = core::unexpected(folder->string() + ": " + private_folder.error());
  }
  return made;
}

}  // namespace quelt::host
