// A store file damaged between runs, met in the window: signing in sets the file aside and the
// page connects with a fresh store synced from the server. A store that cannot be opened at
// all still makes the page say so instead of connecting.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include <webview_shell/app_builder.hpp>

#include "program_page.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

// Signs Alice in, waits for the failed-start banner, for the engine's first state with
// #general's messages when `with_messages`, and for the channel list the page draws from it (the
// page gets the state as an event, so the list can follow the engine's answer by a frame), and
// gives all three.
std::string sign_in_and_look(WebKitWebView* view, bool with_messages) {
  return testing::page_eval(view, std::string(testing::sign_in_helpers) + "const withMessages = " +
                                      (with_messages ? "true" : "false") + ";\n" + R"JS(
    await signIn('alice@example.test', 'alice-password');
    const channelNames = () =>
      [...document.querySelectorAll('.channel-list .name')].map((n) => n.textContent.trim());
    let messages = 0;
    for (let i = 0; i < 300; i++) {
      const state = JSON.parse(await window.__QUELT_SHELL__.invoke('engine_state', {}));
      messages = state && state.messages ? state.messages.length : 0;
      const settled = document.querySelector('.banner.failed') && (messages > 0 || !withMessages);
      if (settled && channelNames().length > 0) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    const banner = document.querySelector('.banner.failed');
    return JSON.stringify({ banner: banner ? banner.textContent.trim() : null, messages,
      channels: channelNames() });
  )JS");
}

TEST(DamagedStoreWindow, ADamagedStoreIsSetAsideAndThePageConnects) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  core::testing::TemporaryFolder home;
  std::filesystem::path data_dir;
  const std::string junk(8192, 'x');
  // Alice's store, overwritten by something that is not a database.
  auto damage = [&](const AppFolders& folders) {
    data_dir = folders.data_dir;
    std::filesystem::create_directories(folders.data_dir);
    std::ofstream(folders.data_dir / "quelt-u-alice.sqlite") << junk;
  };
  auto run = testing::run_program_at(
      home.path(), (*server)->url(), {}, [](WebKitWebView* view) { return sign_in_and_look(view, true); }, damage);
  ASSERT_TRUE(run) << run.error();
  auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  EXPECT_EQ(found["banner"], "Не удалось открыть мессенджер: локальная копия данных была повреждена и отложена: " +
                                (data_dir / "quelt-u-alice.sqlite.damaged").string() +
                                ". Неотправленных сообщений перенесено: 0")
      << *run;
  EXPECT_GT(found["messages"], 0) << *run;
  EXPECT_EQ(found["channels"], nlohmann::json({"general", "random", "private", "news"})) << *run;
  std::ifstream aside(data_dir / "quelt-u-alice.sqlite.damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), junk) << "kept as it was";
}

TEST(DamagedStoreWindow, ThePageSaysTheStoreCannotBeOpened) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  // A folder where Alice's store should be: no damage to set aside, and nothing to open.
  auto block = [](const AppFolders& folders) {
    std::filesystem::create_directories(folders.data_dir / "quelt-u-alice.sqlite");
  };
  auto run = testing::run_program((*server)->url(), {},
                                  [](WebKitWebView* view) { return sign_in_and_look(view, false); }, block);
  ASSERT_TRUE(run) << run.error();
  auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  EXPECT_EQ(found["banner"], "Не удалось открыть мессенджер: storage error: unable to open database file") << *run;
  EXPECT_EQ(found["channels"], nlohmann::json({"general", "random", "private", "news"})) << *run;
}

}  // namespace
}  // namespace quelt::host
