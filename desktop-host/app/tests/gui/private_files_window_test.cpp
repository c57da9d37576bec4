// The program's files against another account on the same machine: after a sign-in the message
// store and the web view's stored session (its tokens) are out of that account's reach, and so
// are the folders an older version left open to everyone.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/skip_outside_ci.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include "program_page.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat found {};
  return ::lstat(path.c_str(), &found) == 0 ? found.st_mode & 07777 : 0;
}

// Whether the unprivileged "nobody" account can run the command; nothing when this test cannot
// become another account.
std::optional<bool> nobody_can(const std::string& command) {
  static const bool can_become = ::geteuid() == 0 && std::system("runuser -u nobody -- true >/dev/null 2>&1") == 0;
  if (!can_become) return std::nullopt;
  return std::system(("runuser -u nobody -- " + command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(PrivateFilesWindow, AnotherAccountReadsNeitherTheStoreNorTheSignedInSession) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  core::testing::TemporaryFolder home;
  AppFolders folders;
  const auto open_to_everyone = [&](const AppFolders& resolved) {
    folders = resolved;
    // The home itself is open to others, as homes often are; the program's folders are as an
    // older version left them.
    for (const fs::path& folder : {home.path(), home.path() / "config", home.path() / "data", resolved.config_dir,
                                   resolved.data_dir, resolved.data_dir / "webview", resolved.data_dir / "webview" / "data",
                                   resolved.data_dir / "webview" / "cache"}) {
      fs::create_directories(folder);
      ::chmod(folder.c_str(), 0755);
    }
  };
  const std::string script = std::string(testing::sign_in_helpers) + R"JS(
    await signIn('alice@example.test', 'alice-password');
    return String(await until(() => localStorage.getItem('quelt.auth')));
  )JS";
  auto run = testing::run_program_at(
      home.path(), (*server)->url(), {},
      [&](WebKitWebView* view) {
        std::string signed_in = testing::page_eval(view, script);
        EXPECT_TRUE(testing::spin_until([&] { return fs::exists(folders.data_dir / "quelt-u-alice.sqlite"); }, 20000))
            << "the store was not written";
        // Local storage reaches its files a moment after the page writes it.
        testing::spin(1500);
        return signed_in;
      },
      open_to_everyone);
  ASSERT_TRUE(run) << run.error();
  ASSERT_NE(*run, "null") << "the sign-in did not finish";
  const fs::path store = folders.data_dir / "quelt-u-alice.sqlite";
  ASSERT_TRUE(fs::exists(store));

  std::size_t files = 0;
  for (const fs::path& top : {folders.config_dir, folders.data_dir}) {
    EXPECT_EQ(mode_of(top), 0700u) << top;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_symlink()) continue;
      const mode_t mode = mode_of(entry.path());
      if (entry.is_directory()) {
        EXPECT_EQ(mode, 0700u) << entry.path();
      } else {
        ++files;
        EXPECT_EQ(mode & 077u, 0u) << entry.path() << " is " << std::oct << mode;
      }
    }
  }
  EXPECT_GT(files, 2u) << "the store and the web view's storage were written";

  const std::optional<bool> read = nobody_can("cat " + store.string());
  if (!read) QUELT_SKIP_OUTSIDE_CI() << "cannot run a command as the \"nobody\" account here (root and runuser)";
  EXPECT_FALSE(*read) << "another account read the store";
  EXPECT_FALSE(*nobody_can("ls " + (folders.data_dir / "webview" / "data").string()))
      << "another account listed the web view's storage";
  EXPECT_FALSE(*nobody_can("ls " + folders.config_dir.string()));
}

}  // namespace
}  // namespace quelt::host
