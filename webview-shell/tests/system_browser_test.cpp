// The system browser as the desktop starts it: a stand-in browser registered for https links
// in a private set of desktop folders writes down the umask it started with, while the
// program's own umask stays as it is.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <quelt/process/private_files.hpp>
#include <set>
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
  // Another thread of the program, meanwhile, keeps finding the program's private umask.
  std::atomic<bool> launched{false};
  std::set<std::string> seen_meanwhile;
  std::thread watcher([&] {
    while (!launched) {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) seen_meanwhile.insert(line);
      }
    }
  });
  open_in_system_browser("https://example.test/elsewhere");
  launched = true;
  watcher.join();
  EXPECT_EQ(seen_meanwhile, (std::set<std::string>{"Umask:\t0077"}));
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
