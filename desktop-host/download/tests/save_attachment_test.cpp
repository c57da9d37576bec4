/*
 * Runs save_attachment against a loopback HTTP server and a temporary folder, and checks the
 * returned result, the files left on disk and the requests that arrived. A target given as a path
 * or a file URI is written in place, another URI is staged in the downloads folder, and no target
 * means no request. Tests adjust answer_ or folders_ first and then call the fixture's save(),
 * which returns the finished result. The URL and file name helpers are tested on their own,
 * without the fixture.
 */
#include <quelt/host/run_here.hpp>
#include <quelt/host/save_attachment.hpp>
#include <quelt/process/private_files.hpp>
#include <quelt/host/shared_http_client.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quelt::host {
namespace {

namespace fs = std::filesystem;
using core::testing::http_reply;
using core::testing::LoopbackServer;
using core::testing::ReceivedRequest;
using core::testing::Reply;

// Gives an empty string both for an empty file and for one that cannot be opened.
std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before a
// save starts.
void write_file(const fs::path& file, std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Directory order is unspecified, hence the sort. Comparing the whole list also reveals a partial
// or temporary file left beside the target.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SaveAttachmentTest : public ::testing::Test {
 protected:
  core::Result<DownloadResult, std::string> save(std::optional<SaveTarget> picked,
                                                 std::string_view suggested = "report.pdf") {
    return run_here<core::Result<DownloadResult, std::string>>([&](core::Scheduler& scheduler) {
      return save_attachment(shared_http_client(), server_.url("/files/a1?sig=s"), std::move(picked), folders_,
                             std::string(suggested), scheduler);
    });
  }

  // Looked up anew for each request, so a test can swap the reply between two saves. Declared
  // before server_, it is destroyed after it and outlives the handler that calls it.
  std::function<Reply(const ReceivedRequest&)> answer_ = [](const ReceivedRequest&) {
    return http_reply(200, "OK", "the file's bytes");
  };
  LoopbackServer server_{[this](const ReceivedRequest& request) { return answer_(request); }};
  // chosen_ and folders_ are initialised from this path, so it has to stay declared above them.
  core::testing::TemporaryFolder home_;
  fs::path chosen_ = home_.path() / "chosen";
  core::Result<AppFolders, std::string> folders_ =
      AppFolders{home_.path() / "config", home_.path() / "data", home_.path() / "local"};
  // Only the chosen folder is made here; local/downloads has to be created by the staged save
  // itself.
  void SetUp() override { fs::create_directories(chosen_); }
};

// The path is appended, not resolved as a URL reference: resolving "/files/a?x=1" against the
// server URL would lose its "/api".
TEST(AttachmentUrl, IsTheServerUrlAndThePathUnchanged) {
  ServerUrl state("http://h:1/api");
  EXPECT_EQ(*attachment_url(state, "/files/a?x=1"), "http://h:1/api/files/a?x=1");
  EXPECT_EQ(attachment_url(state, "files/a").error(), "path must start with '/': files/a");
  EXPECT_EQ(attachment_url(state, "").error(), "path must start with '/': ");
}

TEST(SafeFileName, IsOneFileNameThatShowsAsItIs) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"отчёт 2024.pdf", "отчёт 2024.pdf"},
      {"a/b/report.pdf", "report.pdf"},
      {"../../report.pdf", "report.pdf"},
      {"/home/user/.config/autostart/x.desktop", "x.desktop"},
      {"..\\..\\report.pdf", "report.pdf"},
      {"C:\\x\\report.pdf", "report.pdf"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"a/..", "download"},
      {"dir/", "download"},
      {std::string("a\0/../b", 7), "b"},
      {std::string("x\0y", 3), "x"},
      // Control characters and the marks that reorder a name are dropped.
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"\u2066a\u2069\u200E\u200F\u061C\u202A\u202B\u202C\u202Db.txt", "ab.txt"},
      {"a\tb\nc\x1B[31m\x7F.txt", "abc[31m.txt"},
      {"a\u0085\u009Fb", "ab"},
      {".\u202E.", "download"},
      // So are the invisible format characters and the separators that break the name's line.
      {"a\u200Bb\u200Cc\u200Dd.txt", "abcd.txt"},
      {"\uFEFFa\u2060b\u2061c\u2062d\u2063e\u2064.txt", "abcde.txt"},
      {"one\u2028two\u2029.txt", "onetwo.txt"},
      {".\u200B.", "download"},
      {"\x01\x02", "download"},
      // Bytes that are not UTF-8 become the replacement character.
      {"a\xFF.txt", "a\uFFFD.txt"},
  };
  for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_file_name(suggested), safe) << suggested;
}

// Cancelling is a successful result with saved false, not an error.
TEST_F(SaveAttachmentTest, ACancelledDialogRequestsNothing) {
  EXPECT_EQ(*save(std::nullopt), (DownloadResult{false, std::nullopt, std::nullopt}));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SaveAttachmentTest, AChosenFileIsReplacedByTheDownload) {
  const fs::path target = chosen_ / "report.pdf";
  // The old text has 46 bytes and the download 16, so overwriting without truncation would leave a
  // visible tail.
  write_file(target, "an older file that is longer than the download");
  EXPECT_EQ(*save(SaveTarget(target)), (DownloadResult{true, std::nullopt, std::nullopt}));
  EXPECT_EQ(content_of(target), "the file's bytes");
  EXPECT_EQ(names_in(chosen_), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(server_.requests().at(0).request_line(), "GET /files/a1?sig=s HTTP/1.1");
  EXPECT_FALSE(server_.requests().at(0).header("authorization"));

  // A reply without a body still counts as a success and replaces the 16 bytes saved above with an
  // empty file.
  answer_ = [](const ReceivedRequest&) { return http_reply(204, "No Content"); };
  EXPECT_TRUE(save(SaveTarget(target))->saved);
  EXPECT_EQ(content_of(target), "");
}

TEST_F(SaveAttachmentTest, AFileUriIsWrittenLikeAPath) {
  const fs::path target = chosen_ / "my report.pdf";
  // The URI spells the space as %20 while the file is looked up with a real space, so the path
  // must be percent-decoded.
  EXPECT_EQ(*save(SaveTarget(SaveUri{"file://" + (chosen_ / "my%20report.pdf").string()})),
            (DownloadResult{true, std::nullopt, std::nullopt}));
  EXPECT_EQ(content_of(target), "the file's bytes");
  // The scheme is matched without regard to case, and "localhost" is accepted as the host.
  EXPECT_TRUE(save(SaveTarget(SaveUri{"FILE://localhost" + target.string()}))->saved);
}

TEST_F(SaveAttachmentTest, AnErrorStatusLeavesTheTargetUntouched) {
  const fs::path target = chosen_ / "report.pdf";
  write_file(target, "kept");
  // The error reply has a body of its own, which must not end up in the target.
  answer_ = [](const ReceivedRequest&) { return http_reply(404, "Not Found", "gone"); };
  auto saved = save(SaveTarget(target));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "HTTP status client error (404 Not Found) for url (" + server_.url("/files/a1?sig=s") + ")");
  EXPECT_EQ(content_of(target), "kept");
  EXPECT_EQ(names_in(chosen_), std::vector<std::string>{"report.pdf"});

  answer_ = [](const ReceivedRequest&) { return http_reply(503, "Service Unavailable"); };
  // This target does not exist beforehand, so the list below also shows that a failed save creates
  // nothing.
  EXPECT_TRUE(save(SaveTarget(chosen_ / "new.pdf")).error().starts_with("HTTP status server error (503"));
  EXPECT_EQ(names_in(chosen_), std::vector<std::string>{"report.pdf"});
}

TEST_F(SaveAttachmentTest, ABrokenTransferLeavesTheTargetAsItWas) {
  const fs::path target = chosen_ / "report.pdf";
  write_file(target, "kept");
  answer_ = [](const ReceivedRequest&) {
    Reply reply;
    // Promises 1000 bytes, sends 19 and closes. The status is already a good 200, so the failure
    // shows only in the middle of the body, and the old file survives only if it is not replaced
    // before the body is complete.
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly the first part";
    reply.close = true;
    return reply;
  };
  auto saved = save(SaveTarget(target));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("request or response body error")) << saved.error();
  EXPECT_EQ(content_of(target), "kept");
  EXPECT_EQ(names_in(chosen_), std::vector<std::string>{"report.pdf"});

  EXPECT_FALSE(save(SaveTarget(chosen_ / "fresh.pdf")));
  EXPECT_EQ(names_in(chosen_), std::vector<std::string>{"report.pdf"});
}

TEST_F(SaveAttachmentTest, AnotherUriIsStagedInTheDownloadsFolder) {
  const fs::path downloads = home_.path() / "local" / "downloads";
  // Each suggestion reduces to "report.pdf", so later rounds replace the staged file instead of
  // adding another.
  for (std::string_view suggested : {"report.pdf", "../../elsewhere/report.pdf", "/etc/report.pdf"}) {
    auto saved = save(SaveTarget(SaveUri{"content://docs/tree/7"}), suggested);
    ASSERT_TRUE(saved) << saved.error();
    // saved stays false because the bytes have not reached the URI; the result names both the
    // staged file and the URI it is meant for.
    EXPECT_EQ(*saved, (DownloadResult{false, (downloads / "report.pdf").string(), "content://docs/tree/7"}));
    EXPECT_EQ(content_of(downloads / "report.pdf"), "the file's bytes");
    EXPECT_EQ(names_in(downloads), std::vector<std::string>{"report.pdf"});
  }
  // From local/downloads, "../../elsewhere" would lead to this folder if the suggested name were
  // used as a path.
  EXPECT_FALSE(fs::exists(home_.path() / "elsewhere"));

  folders_ = core::unexpected(std::string("unknown path"));
  // The rounds above already made requests, so the count is compared: a missing downloads folder
  // must be reported before anything is fetched.
  const std::size_t before = server_.requests().size();
  EXPECT_EQ(save(SaveTarget(SaveUri{"content://docs/tree/7"})).error(), "unknown path");
  EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(SaveAttachmentTest, WhileTheProgramsFilesArePrivateAChosenFileGetsTheSessionsMode) {
  // Set before create_files_private so that 027 is the session's mask: 0666 without the bits of
  // 027 is 0640. The mask belongs to the whole process, so the previous one is kept and put back
  // at the end.
  const mode_t session = ::umask(027);
  core::create_files_private();
  const auto mode_of = [](const fs::path& file) {
    struct stat found {};
    EXPECT_EQ(::stat(file.c_str(), &found), 0) << file;
    // Drops the file type bits that st_mode also holds.
    return found.st_mode & 0777;
  };
  ASSERT_TRUE(save(SaveTarget(chosen_ / "report.pdf")));
  EXPECT_EQ(mode_of(chosen_ / "report.pdf"), 0640u);
  ASSERT_TRUE(save(SaveTarget(SaveUri{"file://" + (chosen_ / "by-uri.pdf").string()})));
  EXPECT_EQ(mode_of(chosen_ / "by-uri.pdf"), 0640u);
  // A staged file stays in the program's own folder, as private as the rest.
  ASSERT_TRUE(save(SaveTarget(SaveUri{"content://docs/tree/7"})));
  EXPECT_EQ(mode_of(home_.path() / "local" / "downloads" / "report.pdf"), 0600u);
  ::umask(session);
}

// A missing parent of a chosen path is not created, unlike the staging folder; the error is the
// system's text for ENOENT, number 2.
TEST_F(SaveAttachmentTest, AFolderThatCannotBeWrittenGivesTheSystemsText) {
  auto saved = save(SaveTarget(chosen_ / "missing" / "report.pdf"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quelt::host
