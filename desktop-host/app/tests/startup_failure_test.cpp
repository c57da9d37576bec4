// Start-up failures of the program itself, in a child process without a display: each stops
// with its text on the standard error stream and exit code 101 before anything opens a window
// (reaching the window would end in "cannot open a display" instead).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <quelt/testing/temporary_folder.hpp>

// POSIX leaves this declaration to the program; run_program copies the parent's variables from it.
extern char** environ;

namespace quelt::host {
namespace {

// The code stays -1 when the child did not exit normally, for instance when a signal ended it.
struct Exit {
  int code = -1;
  std::string error_output;
};

// The program with the environment of this process minus the display, plus `extra`.
Exit run_program(const std::vector<std::string>& extra) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view variable(*entry);
    // The parent's own settings must not decide a result, so HOME and the QUELT_ and XDG_
    // variables go too; a case gets back only what it passes in `extra`.
    if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=") ||
        variable.starts_with("QUELT_") || variable.starts_with("XDG_") || variable.starts_with("HOME=")) {
      continue;
    }
    variables.emplace_back(variable);
  }
  variables.insert(variables.end(), extra.begin(), extra.end());
  // The pointers refer to the strings inside `variables`, so they are taken only after the last
  // insertion, which could have moved them. posix_spawn finds the end of the list by the null
  // pointer.
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error becomes the write end of the pipe; its standard output stays the
  // parent's.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string program = QUELT_DESKTOP_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  Exit result;
  char buffer[4096];
  ssize_t got = 0;
  // The read returns 0 only once no write end is open, which is why the parent closed its own
  // above. Reading before waitpid matters as well: a child that fills the pipe would block while
  // the parent waited for its exit.
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    result.error_output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(StartupFailure, EachStopsWithItsTextAndCode101BeforeAnyWindow) {
  core::testing::TemporaryFolder folder;
  // Each temporary stream closes at the end of its statement, so the file is complete before a
  // child reads it. This one has the PEM markers around a body that is not base64, while the next
  // has no markers, and the two end in different texts.
  std::ofstream(folder.file("malformed.pem"))
      << "-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n";
  std::ofstream(folder.file("no-certificate.pem")) << "just text\n";
  const std::string home = "HOME=" + folder.path().string();
  struct Case {
    std::vector<std::string> environment;
    std::string text;
  };
  const Case cases[] = {
      {{home, "QUELT_EXTRA_CA_FILE=" + folder.file("malformed.pem")}, "extra CA: malformed PEM certificate\n"},
      {{home, "QUELT_EXTRA_CA_FILE=" + folder.file("no-certificate.pem")},
       "QUELT_EXTRA_CA_FILE: " + folder.file("no-certificate.pem") + " holds no PEM certificate\n"},
      {{home, "QUELT_EXTRA_CA_FILE=" + folder.file("missing.pem")},
       "QUELT_EXTRA_CA_FILE: cannot read " + folder.file("missing.pem") + ": No such file or directory (os error 2)\n"},
      // With good roots it gets as far as the window, which needs a display.
      {{home}, "error while running the Quelt desktop app: cannot open a display\n"},
      {{"HOME=relative"}, "error while running the Quelt desktop app: unknown path\n"},
  };
  for (const Case& c : cases) {
    Exit exit = run_program(c.environment);
    EXPECT_EQ(exit.code, 101) << c.text;
    EXPECT_NE(exit.error_output.find(c.text), std::string::npos) << exit.error_output;
    EXPECT_EQ(exit.error_output.find("Gtk"), std::string::npos) << exit.error_output;
  }
}

TEST(StartupFailure, AFolderOfAnotherAccountStopsWithCode1BeforeAnythingIsWrittenThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a folder to another account";
  core::testing::TemporaryFolder home;
  for (const char* base : {".config", ".local/share"}) {
    const std::filesystem::path theirs = home.path() / base / "app.quelt.client";
    SCOPED_TRACE(theirs.string());
    std::filesystem::create_directories(theirs);
    // Open to everyone, so the refusal must come from the folder's owner and not from its mode
    // bits.
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    Exit exit = run_program({"HOME=" + home.path().string()});
    EXPECT_EQ(exit.code, 1);
    EXPECT_NE(exit.error_output.find("error while running the Quelt desktop app: " + theirs.string() +
                                     ": the folder belongs to another user\n"),
              std::string::npos)
        << exit.error_output;
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    // Handed back so that the next round can stop only at its own folder; otherwise the one under
    // .config would still be foreign while .local/share is tested.
    ASSERT_EQ(::chown(theirs.c_str(), ::geteuid(), ::getegid()), 0);
  }
}

}  // namespace
}  // namespace quelt::host
