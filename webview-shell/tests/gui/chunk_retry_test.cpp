// A module that a page imports lazily and that was answered "not found" once (as a web server
// answers the browser build's pages) is fetched again when the page tries again, as the front
// end does after a failed load of a view kept out of its first screen: the engine does not keep
// that failure for the address. It does keep a module answered with another type: the shell
// answers a path it does not hold with its page, but its files are fixed when the program is
// built, so a file it lacks would stay missing however often it is asked for.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// The page's files, where each of `missing` is not found the first time it is asked for. The
// page is not "/index.html", so that a file not found is answered 404 (not with the page).
class FlakyAssets final : public AssetSource {
 public:
  FlakyAssets(std::map<std::string, std::string> files, std::set<std::string> missing)
      : files_(std::move(files)), missing_(std::move(missing)) {}

  std::optional<std::string> get(std::string_view path) const override {
    const std::string key(path);
    std::lock_guard lock(mutex_);
    ++asked_[key];
    if (missing_.erase(key) > 0) return std::nullopt;
    auto found = files_.find(key);
    if (found == files_.end()) return std::nullopt;
    return found->second;
  }

  int asked(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = asked_.find(path);
    return found == asked_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, std::string> files_;
  mutable std::set<std::string> missing_;
  mutable std::map<std::string, int> asked_;
  mutable std::mutex mutex_;
};

// Imports the view's module until it loads, each try in a task of its own (as the front end's
// tries come from timers and events), and reports what the first try and the last one gave.
constexpr const char* retry_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script type="module">
const results = [];
for (let i = 0; i < 50; i++) {
  try {
    results.push((await import('./view.js')).default);
    break;
  } catch (e) {
    results.push('failed');
    await new Promise((resolve) => setTimeout(resolve));
  }
}
await window.__QUELT_SHELL__.invoke('report', { first: results[0], last: results.at(-1) });
</script></body></html>)HTML";

struct RetryCase {
  const char* name;
  const char* missing;  // the file not found the first time
};

void PrintTo(const RetryCase& retry_case, std::ostream* out) { *out << retry_case.missing; }

class ChunkRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(ChunkRetry, ATryAfterAFailedLoadFetchesTheFileAgain) {
  const std::string missing = GetParam().missing;
  auto assets = std::make_shared<FlakyAssets>(
      std::map<std::string, std::string>{
          {"/page.html", retry_page},
          {"/view.js", "import shared from './shared.js'; export default 'view with ' + shared;"},
          {"/shared.js", "export default 'shared';"}},
      std::set<std::string>{missing});
  auto config = testing::page_config({});
  config.windows.front().url = "page.html";
  config.assets = assets;
  AppBuilder builder;
  auto run = testing::run_pages(builder, std::move(config));
  ASSERT_TRUE(run.built) << run.error;
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report["first"], "failed");
  EXPECT_EQ(report["last"], "view with shared");
  // Asked once and not found, then once more and served: no try was answered from a kept failure
  // without one of them reaching the file.
  EXPECT_EQ(assets->asked(missing), 2);
}

INSTANTIATE_TEST_SUITE_P(Files, ChunkRetry,
                         ::testing::Values(RetryCase{"TheChunkItself", "/view.js"},
                                           RetryCase{"ASharedChunkItImports", "/shared.js"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace webview_shell
