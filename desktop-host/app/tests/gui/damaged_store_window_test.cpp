// A store file damaged between runs, met in the window: signing in still loads the lists, the
// engine's connect fails with the storage error, and the page says so instead of connecting.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <webview_shell/app_builder.hpp>

#include "program_page.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

TEST(DamagedStoreWindow, ThePageSaysTheStoreCannotBeOpened) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  // Alice's store, overwritten by something that is not a database.
  auto damage = [](const AppFolders& folders) {
    std::filesystem::create_directories(folders.data_dir);
    std::ofstream(folders.data_dir / "quelt-u-alice.sqlite") << std::string(8192, 'x');
  };
  auto drive = [](WebKitWebView* view) -> std::string {
    return testing::page_eval(view, std::string(testing::sign_in_helpers) + R"JS(
      await signIn('alice@example.test', 'alice-password');
      const banner = await until(() => document.querySelector('.banner.failed'));
      return JSON.stringify({ banner: banner ? banner.textContent.trim() : null,
        channels: [...document.querySelectorAll('.channel-list .name')].map((n) => n.textContent.trim()) });
    )JS");
  };
  auto run = testing::run_program((*server)->url(), {}, drive, damage);
  ASSERT_TRUE(run) << run.error();
  auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  EXPECT_EQ(found["banner"], "Не удалось открыть мессенджер: storage error: file is not a database") << *run;
  EXPECT_EQ(found["channels"], nlohmann::json({"general", "random", "private", "news"})) << *run;
}

}  // namespace
}  // namespace quelt::host
