// The shell's services while the disk is slow: a save whose file is stuck in the system's
// flush leaves the service loop to the REST proxy and the media scheme, and ends once the disk
// comes back. The disk is this program's own fsync, which holds the files of one folder until
// the test lets them go.

#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/media_scheme.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include <webview_shell/save_dialog.hpp>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "fake_app.hpp"

namespace quelt::host {
namespace {

using namespace std::chrono_literals;
using core::testing::http_reply;
using core::testing::ReceivedRequest;

// Only a hang reaches this.
constexpr auto hang = 20s;

// Holds every fsync of a file in the armed folder until it is opened.
class SlowDisk {
 public:
  // Built on the first call, from whichever thread makes it, because an fsync anywhere in the
  // process may come here before a test arms a folder.
  static SlowDisk& instance() {
    static SlowDisk disk;
    return disk;
  }
  // Call before the save starts. Resetting `held_` keeps a hold from an earlier case from
  // satisfying the next `wait_held`. The folder must be spelled as the system resolves it, since
  // `pass` compares paths exactly.
  void arm(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    open_ = false;
    held_ = 0;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // `held_` falls back only in `arm`, so this stays true after `open`; false means that no
  // matching fsync came within `hang`.
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, hang, [&] { return held_ > 0; });
  }
  // Runs on the thread that called fsync and blocks it there. An fsync brings only a descriptor,
  // so the file's path is read back from its link under /proc.
  void pass(int fd) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    std::unique_lock lock(mutex_);
    // Only files directly in the armed folder are held: with "saved" armed, "saved/x" waits, while
    // "local/x" and a flush of "saved" itself go through.
    if (error || folder_.empty() || file.parent_path() != folder_) return;
    ++held_;
    changed_.notify_all();
    // There is no time limit here, so whoever arms the disk must open it again. Once open, later
    // flushes pass straight through until the next `arm`.
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::filesystem::path folder_;
  bool open_ = true;
  std::size_t held_ = 0;
};

}  // namespace
}  // namespace quelt::host

// The process's fsync: the system's, after the slow disk lets the file go.
extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  // RTLD_NEXT finds the definition after this one in the search order; calling fsync by name here
  // would recurse.
  static const auto system_fsync = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  quelt::host::SlowDisk::instance().pass(fd);
  return system_fsync(fd);
}

namespace quelt::host {
namespace {

// The user picks `path` at once.
class PickingDialog final : public webview_shell::SaveDialog {
 public:
  explicit PickingDialog(std::filesystem::path path) : path_(std::move(path)) {}
  // Answers on the calling thread before returning, and always with a path, so a cancelled dialog
  // is not covered.
  void pick(webview_shell::SaveDialogOptions, std::function<void(std::optional<std::filesystem::path>)> on_done) override {
    on_done(path_);
  }

 private:
  std::filesystem::path path_;
};

constexpr std::string_view attachment = "the attachment's bytes";
constexpr std::string_view package = "the package's bytes";

// Goes to `download_update` along with the address that serves `package`; the two change together.
constexpr std::string_view package_sha256 = "9b9b0f5e6b9f3d34c3a36c595d0dcb23062594d6230390fc070e7b4f1c9bd24d";

// A file that can't be opened reads as "", which differs from both expected contents.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class SlowDiskTest : public ::testing::Test {
 protected:
  // No engine connects in these tests, so the token is set by hand. The cast has the dialog
  // managed as a `SaveDialog` instead of its concrete type.
  SlowDiskTest() {
    app_.state().manage(server_url_);
    auto token = std::make_shared<MediaToken>();
    token->set("t");
    app_.state().manage(token);
    app_.state().manage(std::static_pointer_cast<webview_shell::SaveDialog>(
        std::make_shared<PickingDialog>(folder_.path() / "saved" / "picture.png")));
    std::filesystem::create_directories(folder_.path() / "saved");
    handler_ = invoke_handler(CommandContext{
        "0.2.0", AppFolders{folder_.path() / "config", folder_.path() / "data", folder_.path() / "local"},
        &environment_});
  }
  // A failed ASSERT can leave the test with a save still held. Opening here frees its thread
  // before the members are destroyed.
  ~SlowDiskTest() override { SlowDisk::instance().open(); }

  std::shared_ptr<Outcome> send(std::string command, std::string args) {
    return send_command(handler_, app_, std::move(command), std::move(args));
  }
  std::shared_ptr<Outcome> media(std::string uri) { return get_from_scheme(media_handler_, app_, std::move(uri)); }

  // The leading space ties each match to the start of the request's path. The link's answer names
  // "/files/a1", which the second branch serves as the picture.
  core::testing::LoopbackServer upstream_{[](const ReceivedRequest& request) {
    const std::string line = request.request_line();
    if (line.find(" /attachments/a1/link") != std::string::npos) {
      return http_reply(200, "OK", R"({"url":"/files/a1","expires_at":"x"})", {{"Content-Type", "application/json"}});
    }
    if (line.find(" /files/a1") != std::string::npos) return http_reply(200, "OK", "picture", {{"Content-Type", "image/png"}});
    if (line.find(" /users/me") != std::string::npos) return http_reply(200, "OK", R"({"id":"u-alice"})");
    if (line.find(" /files/saved") != std::string::npos) return http_reply(200, "OK", attachment);
    if (line.find(" /package.apk") != std::string::npos) return http_reply(200, "OK", package);
    return http_reply(404, "Not Found");
  }};
  core::testing::TemporaryFolder folder_;
  FixedEnvironment environment_;
  std::shared_ptr<ServerUrl> server_url_ = std::make_shared<ServerUrl>(upstream_.url(""));
  // Declared after the server and the folder, so its runtime is destroyed while both still exist.
  FakeApp app_;
  webview_shell::InvokeHandler handler_;
  webview_shell::AsyncSchemeHandler media_handler_ = media_protocol_handler();
};

TEST_F(SlowDiskTest, ASaveWaitingForTheDiskLeavesTheServicesToTheOtherRequests) {
  struct Case {
    const char* command;
    std::string args;
    std::filesystem::path saved;
    std::string_view bytes;
  };
  // The first case saves where the dialog points, the second in the "local" folder given to the
  // command context. Separate folders keep each case's hold and file count apart.
  const Case cases[] = {
      {"download_attachment", R"({"path":"/files/saved","suggestedName":"picture.png"})",
       folder_.path() / "saved" / "picture.png", attachment},
      {"download_update",
       R"({"url":")" + upstream_.url("/package.apk") + R"(","sha256":")" + std::string(package_sha256) + R"(","size":1024})",
       folder_.path() / "local" / "update.apk", package},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Armed before the command is sent, or the save could flush before anything holds it.
    SlowDisk::instance().arm(c.saved.parent_path());
    std::shared_ptr<Outcome> saved = send(c.command, c.args);
    ASSERT_TRUE(SlowDisk::instance().wait_held()) << "the save never reached the disk";

    std::shared_ptr<Outcome> picture = media("quelt-media://localhost/a1");
    std::shared_ptr<Outcome> profile =
        send("rest_request", R"({"request":{"method":"GET","path":"/users/me","headers":[]}})");
    for (const auto& [name, answer] : {std::pair{"media", picture}, {"rest_request", profile}}) {
      EXPECT_TRUE(answer->wait_for(hang)) << name << " waited behind the disk";
    }
    // Checked before the opening, so the answers above came while the save was still stuck.
    EXPECT_FALSE(saved->has_answer()) << "the save went on without its disk";
    SlowDisk::instance().open();
    // The waits above only EXPECT, so this stops the test before an empty answer is dereferenced.
    ASSERT_TRUE(picture->has_answer() && profile->has_answer());
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->answer->second, "picture");
    EXPECT_NE(profile->answer->second.find(R"("status":200)"), std::string::npos) << profile->answer->second;

    ASSERT_TRUE(saved->wait_for(hang));
    EXPECT_TRUE(saved->answer->first) << saved->answer->second;
    EXPECT_EQ(file_bytes(c.saved), c.bytes);
    // A temporary file left beside the saved one would make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.saved.parent_path()), {}), 1)
        << "nothing but the saved file is left";
  }
}

}  // namespace
}  // namespace quelt::host
