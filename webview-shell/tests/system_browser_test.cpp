// The system browser as the desktop starts it: a stand-in browser registered for https links
// in a private set of desktop folders writes down the umask it started with.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <quelt/process/private_files.hpp>
#include <string>
#include <thread>
#include <webview_shell/platform.hpp>

namespace webview_shell {
namespace {

namespace fs = std::filesystem;

TEST(SystemBrowser, StartsWithTheSessionsUmaskNotTheProgramsPrivateOne) {
  char pattern[] = "/tmp/webview-shell-browser-XXXXXX";
  const fs::path home = mkdtemp(pattern);
  const fs::path seen = home / "umask";
  fs::create_directories(home / "data" / "applications");
  fs::create_directories(home / "config");
  std::ofstream(home / "data" / "applications" / "umask-probe.desktop")
      << "[Desktop Entry]\nType=Application\nName=Probe\nMimeType=x-scheme-handler/https;\n"
      << "Exec=sh -c 'umask > " << seen.string() << "' %u\n";
  std::ofstream(home / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=umask-probe.desktop\n";
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "", 1);

  const mode_t session = ::umask(022);
  quelt::core::create_files_private();
  open_in_system_browser("https://example.test/elsewhere");
  std::string mask;
  for (int i = 0; i < 200 && mask.empty(); ++i) {
    std::ifstream(seen) >> mask;
    if (mask.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(mask, "0022");
  // The program's own files stay private afterwards.
  EXPECT_EQ(::umask(session), static_cast<mode_t>(077));
  fs::remove_all(home);
}

}  // namespace
}  // namespace webview_shell
