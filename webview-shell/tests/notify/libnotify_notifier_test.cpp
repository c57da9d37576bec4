// The desktop notification adapter against a private session bus with a fake notification
// server: a click is reported as a click, a dismissal as a dismissal, and text that looks
// like markup reaches the server escaped.

#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include <webview_shell/platform.hpp>

#include "../fake_app.hpp"

extern char** environ;

namespace webview_shell {
namespace {

using namespace std::chrono_literals;

class NotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The daemon forks and prints its address and pid.
    FILE* daemon = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
    ASSERT_NE(daemon, nullptr);
    char address[512] = {};
    char pid[32] = {};
    ASSERT_TRUE(fgets(address, sizeof address, daemon));
    ASSERT_TRUE(fgets(pid, sizeof pid, daemon));
    pclose(daemon);
    address[strcspn(address, "\n")] = 0;
    bus_pid_ = std::stoi(pid);
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);

    log_ = ::testing::TempDir() + "fake-notifications-" + std::to_string(getpid()) + ".log";
    std::remove(log_.c_str());
    std::string script = std::string(WEBVIEW_SHELL_TEST_DIR) + "/notify/fake_notification_server.py";
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), log_.data(), nullptr};
    ASSERT_EQ(posix_spawn(&server_pid_, argv[0], nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 100 && log_lines().empty(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(log_lines(), std::vector<std::string>{"ready"});
  }

  static void TearDownTestSuite() {
    if (server_pid_ > 0) {
      kill(server_pid_, SIGTERM);
      waitpid(server_pid_, nullptr, 0);
    }
    if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
  }

  static std::vector<std::string> log_lines() {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Runs the main context until the outcome came, then a little longer to catch a second one.
  static std::vector<NotificationOutcome> outcomes_of(Notifier& notifier, const Notification& notification) {
    auto outcomes = std::make_shared<std::vector<NotificationOutcome>>();
    auto shown = notifier.show(notification, [outcomes](NotificationOutcome outcome) { outcomes->push_back(outcome); });
    EXPECT_TRUE(shown) << shown.error();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (outcomes->empty() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    auto settle = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < settle) g_main_context_iteration(nullptr, FALSE);
    return *outcomes;
  }

  static inline pid_t bus_pid_ = -1;
  static inline pid_t server_pid_ = -1;
  static inline std::string log_;
};

TEST_F(NotifierTest, ClickAndDismissal) {
  testing::FakeApp app;
  auto notifier = make_system_notifier(app);
  EXPECT_EQ(outcomes_of(*notifier, {"click me", "<b>hi</b> & \"bye\""}),
            std::vector<NotificationOutcome>{NotificationOutcome::clicked});
  EXPECT_EQ(outcomes_of(*notifier, {"dismiss me", "plain"}),
            std::vector<NotificationOutcome>{NotificationOutcome::dismissed});

  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  auto clicked = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(clicked["summary"], "click me");
  EXPECT_EQ(clicked["body"], "&lt;b&gt;hi&lt;/b&gt; &amp; &quot;bye&quot;");
  EXPECT_NE(std::find(clicked["actions"].begin(), clicked["actions"].end(), "default"), clicked["actions"].end());
  EXPECT_EQ(nlohmann::json::parse(lines[2])["body"], "plain");
}

}  // namespace
}  // namespace webview_shell
