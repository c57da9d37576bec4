#pragma once

// The program for a window test against a fake server: a fresh home, the generated context and
// the program's own composition (compose_program). run_program hands the main window's web view
// to `drive` on the main thread once its page has loaded and gives what `drive` returned;
// run_program_page runs one script there.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <quelt/base/result.hpp>
#include <quelt/host/app_context.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/compose_program.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <webview_shell/app.hpp>

namespace quelt::host::testing {

// `adjust` changes what the test needs of the program's parts (the updater's manifest, the media
// scheme's warnings) before it is composed; `prepare` puts files in the fresh home's folders
// before the program starts.
core::Result<std::string, std::string> run_program(const std::string& server_url,
                                                   const std::function<void(ProgramParts&)>& adjust,
                                                   const std::function<std::string(WebKitWebView*)>& drive,
                                                   const std::function<void(const AppFolders&)>& prepare = {});

// As run_program, with `home` as the user's home (its config and data folders), which stays
// after the run: a later run there starts with what this one stored, as a restart would.
core::Result<std::string, std::string> run_program_at(const std::filesystem::path& home, const std::string& server_url,
                                                      const std::function<void(ProgramParts&)>& adjust,
                                                      const std::function<std::string(WebKitWebView*)>& drive,
                                                      const std::function<void(const AppFolders&)>& prepare = {});

// The application of the run in progress, for a `drive` that needs it (on the main thread);
// null outside a run.
webview_shell::App* running_program();

// Page script lines that define `until(test, tries = 300)`, which polls every 50 ms and gives the
// test's last value, `submitSignIn(email, password)`, which fills the sign-in screen shown and
// submits it, and `signIn(email, password)`, which does so once the screen shows. A script
// starts with them.
extern const std::string_view sign_in_helpers;

core::Result<std::string, std::string> run_program_page(const std::string& server_url, const std::string& script,
                                                        const std::function<void(ProgramParts&)>& adjust = {});

// Seeds one message in #general by `author` with `attachments` and signs alice in: her token and
// the attachments' ids, or what failed.
struct SeededMessage {
  std::string token;
  std::vector<std::string> attachment_ids;
};
core::Result<SeededMessage, std::string> seed_message(core::testing::FakeServerProcess& server, const std::string& author,
                                                      nlohmann::json attachments);

}  // namespace quelt::host::testing
