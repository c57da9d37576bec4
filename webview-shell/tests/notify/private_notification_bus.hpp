#pragma once

// A private session bus (dbus-daemon) with the fake notification server of
// fake_notification_server.py on it, for tests of desktop notifications. Starting it points
// DBUS_SESSION_BUS_ADDRESS at the bus; the server logs each notification as one JSON line.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace webview_shell::testing {

class PrivateNotificationBus {
 public:
  // The server script's path; the log goes into `log_folder`. Gives false when either process
  // could not be started or the server did not come up.
  bool start(const std::string& server_script, const std::string& log_folder) {
    using namespace std::chrono_literals;
    // The daemon forks and prints its address and pid.
    FILE* daemon = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
    if (!daemon) return false;
    char address[512] = {};
    char pid[32] = {};
    const bool read = fgets(address, sizeof address, daemon) && fgets(pid, sizeof pid, daemon);
    pclose(daemon);
    if (!read) return false;
    address[strcspn(address, "\n")] = 0;
    bus_pid_ = std::stoi(pid);
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);

    log_ = log_folder + "fake-notifications-" + std::to_string(getpid()) + ".log";
    std::remove(log_.c_str());
    std::string script = server_script;
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), log_.data(), nullptr};
    if (posix_spawn(&server_pid_, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    for (int i = 0; i < 100 && log_lines().empty(); ++i) std::this_thread::sleep_for(100ms);
    return log_lines() == std::vector<std::string>{"ready"};
  }

  void stop() {
    if (server_pid_ > 0) {
      kill(server_pid_, SIGTERM);
      waitpid(server_pid_, nullptr, 0);
      server_pid_ = -1;
    }
    if (bus_pid_ > 0) {
      kill(bus_pid_, SIGTERM);
      bus_pid_ = -1;
    }
  }

  // "ready", then one JSON object per notification shown.
  std::vector<std::string> log_lines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  pid_t bus_pid_ = -1;
  pid_t server_pid_ = -1;
  std::string log_;
};

}  // namespace webview_shell::testing
