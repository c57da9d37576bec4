// Closing the window while the engine waits for a server that never answers: the program ends
// promptly, and the store it leaves opens clean at the next start.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include <webview_shell/app_builder.hpp>

#include "program_page.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How many requests of the method and path the server's log holds.
std::size_t logged(const core::testing::FakeServerProcess& server, std::string_view method, std::string_view path) {
  auto log = server.request("GET", "/__test/requests");
  // An unreachable log counts as zero, which a caller polling for growth reads as "not yet" and
  // simply asks again.
  if (!log) return 0;
  auto entries = nlohmann::json::parse(log->body, nullptr, false);
  std::size_t count = 0;
  // With exceptions off, a body that is not JSON parses to a discarded value, which is not an
  // array and ends here too.
  if (!entries.is_array()) return 0;
  for (const auto& entry : entries) {
    if (entry.value("method", "") == method && entry.value("path", "") == path) ++count;
  }
  return count;
}

// Gives SQLite's own verdict on the file: "ok" for a sound database, otherwise the first problem
// it lists or the reason the check could not run.
std::string integrity_of(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string verdict;
  sqlite3_stmt* check = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error; creating one would give an empty
  // database that passes the check. The busy timeout waits up to 10 seconds for a lock to clear.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW) {
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  } else {
    verdict = std::string("cannot check: ") + sqlite3_errmsg(db);
  }
  // The statement goes before the connection, since sqlite3_close refuses while one is
  // outstanding. Finalizing null does nothing, so the failed paths share this cleanup.
  sqlite3_finalize(check);
  sqlite3_close(db);
  return verdict;
}

// Two runs share one home folder and one server: the first is closed in the middle of a sync, the
// second must open what the first left on disk.
TEST(ExitWindow, ClosingTheWindowWhileASyncHangsEndsTheProgramAndKeepsTheStore) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  core::testing::TemporaryFolder home;

  // Set inside the callback just before the close, so the time measured later covers the program's
  // whole shutdown.
  Clock::time_point closed;
  std::size_t heads_before = 0;
  auto close_while_hanging = [&](WebKitWebView* view) -> std::string {
    // Polls up to 400 times with 50 ms pauses, roughly 20 seconds, for the engine to have a state.
    const std::string signed_in = testing::page_eval(view, std::string(testing::sign_in_helpers) + R"JS(
      await signIn('alice@example.test', 'alice-password');
      const shell = window.__QUELT_SHELL__;
      for (let i = 0; i < 400 && (await shell.invoke('engine_state', {})) === 'null'; i++) {
        await new Promise((r) => setTimeout(r, 50));
      }
      // A whole sync first, so that nothing of the start-up is still on its way.
      await shell.invoke('engine_sync', {});
      return 'synced';
    )JS");
    // Each early return hands its text out as the run's result, so the assertion on "closed" shows
    // which step failed.
    if (signed_in != "synced") return signed_in;
    // From now on the server holds every heads request open; the page asks for a sync.
    heads_before = logged(**server, "GET", "/sync/heads");
    auto forced = (*server)->request("POST", "/__test/force",
                                     R"({"method":"GET","path":"/sync/heads","hang":true,"times":1000})");
    if (!forced || forced->status != 204) return "force refused";
    // The sync's promise is deliberately not awaited: its request hangs, and waiting here would
    // keep the script from returning.
    testing::page_eval(view, "window.__QUELT_SHELL__.invoke('engine_sync', {}); return 'asked';");
    // The main loop runs meanwhile: it carries the page's call to the engine.
    const bool reached =
        testing::spin_until([&] { return logged(**server, "GET", "/sync/heads") > heads_before; }, 20000);
    // Closing before the request is in the server's log would test an idle engine, not a waiting
    // one.
    if (!reached) return "the sync never reached the server";
    closed = Clock::now();
    gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
    return "closed";
  };
  auto first = testing::run_program_at(home.path(), (*server)->url(), {}, close_while_hanging);
  const auto ended = Clock::now() - closed;
  ASSERT_TRUE(first) << first.error();
  // Checked before the duration: if the callback left early, `closed` is still the clock's epoch
  // and `ended` means nothing.
  ASSERT_EQ(*first, "closed");
  EXPECT_LT(ended, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count() << " ms";

  // The store the run left: whole, and the next start opens it and connects.
  std::filesystem::path store;
  // The store's folder is found by searching the home for the file name, so the test does not
  // depend on the layout beneath it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    if (entry.path().filename() == "quelt-u-alice.sqlite") store = entry.path();
  }
  ASSERT_FALSE(store.empty());
  EXPECT_EQ(integrity_of(store), "ok");
  // The hang is lifted before the second start, whose own heads requests would otherwise be held
  // as well.
  ASSERT_EQ((*server)->request("DELETE", "/__test/force")->status, 204);
  auto reopen = [](WebKitWebView* view) -> std::string {
    return testing::page_eval(view, std::string(testing::sign_in_helpers) + R"JS(
      const sleep = () => new Promise((r) => setTimeout(r, 50));
      // The session may have been kept: then the page goes straight to the lists.
      await until(() => document.getElementById('signin-email') || document.querySelector('.channel-list .name'));
      if (document.getElementById('signin-email')) await signIn('alice@example.test', 'alice-password');
      const shell = window.__QUELT_SHELL__;
      let state = 'null';
      for (let i = 0; i < 400 && (state = await shell.invoke('engine_state', {})) === 'null'; i++) await sleep();
      const failed = document.querySelector('.banner.failed');
      return JSON.stringify({ state: state !== 'null', failed: failed ? failed.textContent.trim() : null });
    )JS");
  };
  auto second = testing::run_program_at(home.path(), (*server)->url(), {}, reopen);
  ASSERT_TRUE(second) << second.error();
  auto found = nlohmann::json::parse(*second, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *second;
  // Both are needed: a state shows that the engine started, and the absent banner that the page
  // reported no failure.
  EXPECT_TRUE(found["state"].get<bool>()) << *second;
  EXPECT_TRUE(found["failed"].is_null()) << *second;
}

}  // namespace
}  // namespace quelt::host
