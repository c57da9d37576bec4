// Website data lives under the data folder, so localStorage survives a restart of the
// program: two runs of a probe process share one folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// The old value is read before the new one is written, so the first run reports null and the
// second reports what the first one stored.
constexpr const char* storage_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
const before = localStorage.getItem('kept');
localStorage.setItem('kept', 'from the first run');
window.__QUELT_SHELL__.invoke('report', { before });
</script></body></html>)HTML";

// Run as a child process by the test below.
TEST(StorageProbe, DISABLED_Run) {
  const char* dir = std::getenv("WEBVIEW_SHELL_PROBE_DIR");
  ASSERT_NE(dir, nullptr);
  AppBuilder builder;
  auto run = testing::run_pages(builder, testing::page_config({{"/index.html", storage_page}}, dir));
  // A failed assertion makes the child exit with a non-zero status, which probe() turns into
  // "probe failed".
  ASSERT_EQ(run.exit_code, 0) << run.error;
  std::ofstream(std::filesystem::path(dir) / "report.json") << run.report;
}

std::string probe(const std::filesystem::path& dir) {
  // Without this, a child that wrote nothing would pass off the previous run's report as its own.
  std::filesystem::remove(dir / "report.json");
  // The link is resolved here because inside the command /proc/self would be another process.
  const std::string command = "WEBVIEW_SHELL_PROBE_DIR='" + dir.string() + "' '" +
                              std::filesystem::read_symlink("/proc/self/exe").string() +
                              "' --gtest_filter=StorageProbe.DISABLED_Run --gtest_also_run_disabled_tests >/dev/null";
  if (std::system(command.c_str()) != 0) return "probe failed";
  std::ifstream in(dir / "report.json");
  // With exceptions off, a missing or broken file gives a discarded value, which fails is_object()
  // below.
  auto report = nlohmann::json::parse(in, nullptr, false);
  if (!report.is_object() || !report.contains("before")) return "no report";
  // A JSON null comes back as the text "null", which the first run expects.
  return report["before"].is_string() ? report["before"].get<std::string>() : report["before"].dump();
}

TEST(Storage, LocalStorageSurvivesARestart) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/webview-shell-storage-XXXXXX";
  std::filesystem::path dir = mkdtemp(pattern);
  EXPECT_EQ(probe(dir), "null");
  EXPECT_EQ(probe(dir), "from the first run");
  EXPECT_TRUE(std::filesystem::exists(dir / "webview" / "data"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace webview_shell
