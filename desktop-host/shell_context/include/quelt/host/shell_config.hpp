#pragma once

// The shell's configuration, settled when the program is built and generated from
// shell-config/; nothing of it is read from a file at run time.

#include <string>
#include <vector>
#include <webview_shell/app_builder.hpp>

namespace quelt::host {

struct ShellIdentity {
  std::string product_name;
  std::string version;
  // Names the application's per-user folders (configuration, data, local data).
  std::string identifier;
};

struct ShellBuild {
  std::string dev_url;        // development builds load the windows from here
  std::string frontend_dist;  // release builds embed this folder, relative to shell-config/
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // release manifest URLs
  std::string pubkey;                  // base64 of the signature tool's public-key file
};

struct ShellConfig {
  ShellIdentity identity;
  // The page's bridge is window.<bridge_global>.
  std::string bridge_global;
  // Settings not held here keep the shell's defaults: shown, focused, resizable, framed.
  std::vector<webview_shell::WindowConfig> windows;
  ShellBuild build;
  std::vector<std::string> bundle_icons;  // relative to shell-config/, for packaging
  UpdaterSettings updater;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
};

// The plugin commands the pages of the window "main" may call, resolved from the capability
// and the permission manifests of shell-config/.
using MainWindowCapability = webview_shell::Capability;

}  // namespace quelt::host
