// The program's updater against an https loopback server: a newer release is found,
// downloaded with its progress, verified and put in the executable's place; anything that is
// not newer, not signed by the configured key, signed as another version or for another
// platform, or not over https leaves the executable alone, and a link planted beside it
// receives nothing.

#include <quelt/host/self_updater.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/root_store.hpp>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "minisign_keys.hpp"

namespace quelt::host {
namespace {

using core::testing::http_reply;
using testing::read_file;
using testing::write_file;

// Every three bytes begun give four characters, and EVP_EncodeBlock adds a terminating zero: four
// bytes need 4 * 2 + 1 = 9 places. The returned length leaves the zero out, so the resize cuts it
// off.
std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Writes an event as a short text, such as "Started 100015" or "Progress 4096", so that the tests
// can compare a sequence of events as strings.
std::string event_text(const webview_shell::DownloadEvent& event) {
  if (const auto* started = std::get_if<webview_shell::DownloadStarted>(&event)) {
    return "Started " + (started->content_length ? std::to_string(*started->content_length) : std::string("null"));
  }
  if (const auto* progress = std::get_if<webview_shell::DownloadProgress>(&event)) {
    return "Progress " + std::to_string(progress->chunk_length);
  }
  return "Finished";
}

// The trusted comment a release of `version` for `target` is signed with.
std::string comment(std::string_view version, std::string_view target = "linux-x86_64") {
  return "timestamp:1700000000\tfile:quelt-desktop\tversion:" + std::string(version) + "\ttarget:" +
         std::string(target);
}

// Sets up an executable, two key pairs and an https server on localhost in one temporary folder. A
// test changes what the server answers, builds an updater as version 0.2.0 and drives it through
// check() and install(), which wait for the callbacks and return their outcome as text.
class SelfUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keys_.make(folder_, "release"));
    ASSERT_TRUE(other_.make(folder_, "other"));
    write_file(executable_.string(), "the running program");
    ::chmod(executable_.c_str(), 0751);
    // The default is a correct offer: manifest and signed comment both say 0.3.0, which is newer
    // than the updater's 0.2.0. A test changes only the part it is about.
    serve("0.3.0", release_, keys_.sign(release_, comment("0.3.0")));
  }

  // What the server answers from now on.
  void serve(std::string version, std::string bytes, std::string signature) {
    // Version, bytes and signature change together under the lock, so a request is not answered
    // from a half-changed set.
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
    bytes_ = std::move(bytes);
    signature_ = std::move(signature);
  }

  // Serves the manifest and the release, and 404 for other paths. The space after each path in the
  // comparison keeps longer paths from matching.
  core::testing::Reply answer(const core::testing::ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.request_line().starts_with("GET /latest.json ")) {
      // The release's address names localhost, the host the server's certificate is made for. The
      // signature file is encoded in base64 because the updater decodes it before reading its
      // lines.
      return http_reply(200, "OK",
                        R"({"version":")" + version_ + R"(","notes":")" + notes_ + R"(","platforms":{"linux-x86_64":{"url":")" +
                            server_.url("/release", "localhost") + R"(","signature":")" + base64(signature_) +
                            R"("}}})");
    }
    if (request.request_line().starts_with("GET /release ")) {
      core::testing::Reply reply = http_reply(200, "OK", bytes_);
      reply.delay = release_delay_;
      // Replaces the ordinary reply with a header that declares the chosen length and a body that
      // trickles on without end. The updater's answer then cannot come from having read the body
      // to its end.
      if (release_declared_) {
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(*release_declared_) + "\r\n\r\n";
        reply.trickle = "r";
        reply.endless = true;
      }
      return reply;
    }
    return http_reply(404, "Not Found");
  }

  SelfUpdater updater(std::vector<std::string> endpoints = {}) {
    if (endpoints.empty()) endpoints.push_back(server_.url("/latest.json", "localhost"));
    // The test's own root is added to the public ones, so that the server's certificate is
    // accepted by ordinary verification and not by switching it off.
    auto roots = core::build_root_store(core::builtin_public_roots(), std::vector<std::string>{root_.pem()});
    // The key is always that of `keys_`, encoded as the settings expect it. Files signed by
    // `other_` are thus signed with a key the updater does not know.
    return SelfUpdater(SelfUpdaterSettings{std::move(endpoints), base64(keys_.public_key_file()), "0.2.0",
                                           "linux-x86_64", executable_,
                                           [roots]() { return core::HttpClientBuilder(*roots).build(); }});
  }

  // The check's version, or its error text, once it has answered.
  std::string check(SelfUpdater& updater) {
    // The callback may refer to the local promise because this function waits for the answer
    // before it returns.
    std::promise<std::string> answered;
    updater.check([&answered](webview_shell::Result<std::optional<webview_shell::UpdateInfo>> found) {
      if (!found) return answered.set_value("error: " + found.error());
      answered.set_value(*found ? (*found)->version + " over " + (*found)->current_version : "none");
    });
    return answered.get_future().get();
  }

  // Starts an install; its answer is "installed" or the error text.
  std::future<std::string> start_install(SelfUpdater& updater) {
    // Each install starts with an empty list, so a test sees only the events of its latest one.
    events_.clear();
    // A std::function has to be copyable and a promise is not, so the callback shares it. The
    // sharing also keeps the promise alive after this function has returned.
    auto answered = std::make_shared<std::promise<std::string>>();
    updater.download_and_install(
        [this](const webview_shell::DownloadEvent& event) { events_.push_back(event_text(event)); },
        [answered](webview_shell::Result<void> installed) {
          answered->set_value(installed ? "installed" : installed.error());
        });
    return answered->get_future();
  }

  std::string install(SelfUpdater& updater) { return start_install(updater).get(); }

  // The updater's files left beside the executable.
  std::vector<std::string> downloads() const {
    // The leading dot in the prefix tells the updater's temporary files from the executable, which
    // is named quelt-desktop without one.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      if (entry.path().filename().string().starts_with(".quelt-desktop")) names.push_back(entry.path().filename());
    }
    return names;
  }

  // A refused install must leave both the old content and a folder without remains, so the two are
  // checked together.
  void expect_untouched() {
    EXPECT_EQ(read_file(executable_.string()), "the running program");
    EXPECT_EQ(downloads(), std::vector<std::string>{});
  }

  // Looks through all requests since the test began, so in a table of cases it covers the earlier
  // cases as well.
  bool release_fetched() {
    for (const auto& request : server_.requests()) {
      if (request.request_line().starts_with("GET /release ")) return true;
    }
    return false;
  }

  core::testing::TemporaryFolder folder_;
  testing::MinisignKeys keys_;
  testing::MinisignKeys other_;
  std::filesystem::path executable_ = folder_.path() / "quelt-desktop";
  // The size is 100000 + 15 = 100015 bytes, which the started event and the sum of the progress
  // events must both give.
  const std::string release_ = std::string(100000, 'r') + "the new program";
  core::testing::TestCertificate root_ = core::testing::make_test_root("Quelt Test Root");
  std::mutex mutex_;
  std::string version_, bytes_, signature_;
  std::chrono::milliseconds release_delay_{0};
  std::string notes_;
  std::optional<std::uint64_t> release_declared_;  // a release that claims this length and never ends
  // Declared after the certificate root and the values that answer() reads, so it is built after
  // them and destroyed before them.
  core::testing::LoopbackServer server_{[this](const auto& request) { return answer(request); },
                                        core::testing::ServerTls(core::testing::make_localhost_certificate(root_))};
  std::vector<std::string> events_;
};

// The manifest with 200 KiB of notes is accepted and the one with 300 KiB is not, so its limit
// lies between the two.
TEST_F(SelfUpdaterTest, AManifestOrReleasePastItsLimitIsABodyError) {
  notes_ = std::string(200 * 1024, 'n');
  SelfUpdater self = updater();
  EXPECT_EQ(check(self), "0.3.0 over 0.2.0");
  // One byte more than the release limit of 512 MiB, that is 536870913.
  release_declared_ = (512ull << 20) + 1;
  EXPECT_EQ(install(self), "request or response body error");
  expect_untouched();

  notes_ = std::string(300 * 1024, 'n');
  EXPECT_EQ(check(self), "error: request or response body error");
}

TEST_F(SelfUpdaterTest, ANewerReleaseReplacesTheExecutable) {
  SelfUpdater self = updater();
  EXPECT_EQ(check(self), "0.3.0 over 0.2.0");
  EXPECT_EQ(install(self), "installed");
  EXPECT_EQ(read_file(executable_.string()), release_);
  struct stat status {};
  ASSERT_EQ(::stat(executable_.c_str(), &status), 0);
  // The download was created with 0600, so 0751 here shows that the old executable's mode was
  // carried over before the rename.
  EXPECT_EQ(status.st_mode & 07777, 0751u);
  EXPECT_EQ(downloads(), std::vector<std::string>{});

  // At least one start, one piece and the end. The number of pieces is left open, since it depends
  // on how the data arrives.
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_.front(), "Started " + std::to_string(release_.size()));
  EXPECT_EQ(events_.back(), "Finished");
  std::size_t received = 0;
  for (const std::string& event : events_) {
    // "Progress " is nine characters long, and the number follows it.
    if (event.starts_with("Progress ")) received += std::stoul(event.substr(9));
  }
  EXPECT_EQ(received, release_.size());
}

TEST_F(SelfUpdaterTest, AReleaseThatIsNotNewerIsRefused) {
  // The same version, an older one, and two that are not plain triples. 0.3 would be newer if two
  // parts were accepted, so its refusal shows that it is not read as a version.
  for (const char* version : {"0.2.0", "0.1.9", "0.2.0-beta", "0.3"}) {
    SCOPED_TRACE(version);
    serve(version, release_, keys_.sign(release_, comment(version)));
    SelfUpdater self = updater();
    EXPECT_EQ(check(self), "none");
    EXPECT_EQ(install(self), "no newer release was found to install");
  }
  // A later check that finds nothing newer withdraws what an earlier one found.
  SelfUpdater self = updater();
  serve("0.3.0", release_, keys_.sign(release_, comment("0.3.0")));
  EXPECT_EQ(check(self), "0.3.0 over 0.2.0");
  serve("0.2.0", release_, keys_.sign(release_, comment("0.2.0")));
  EXPECT_EQ(check(self), "none");
  EXPECT_EQ(install(self), "no newer release was found to install");
  // The last request is still the check's manifest, so the refused install asked the server for
  // nothing. The 17 characters are the length of the expected text.
  EXPECT_EQ(server_.requests().back().request_line().substr(0, 17), "GET /latest.json ");
  expect_untouched();
}

// The check succeeds in each case because it looks at the manifest alone, and the refusal comes
// from the install. The flipped byte is noticed only after the download, so that case also shows
// that the temporary file is removed.
TEST_F(SelfUpdaterTest, NothingIsInstalledWithoutTheConfiguredKeysSignature) {
  std::string changed_comment = keys_.sign(release_, comment("0.3.0"));
  changed_comment.replace(changed_comment.find("file:quelt-desktop"), 18, "file:another-file!");
  std::string flipped = release_;
  // The byte was an 'r', and the length stays the same, so only the signature can reveal the
  // change.
  flipped[10] = 'x';
  struct Case {
    std::string name, bytes, signature, error;
  };
  const std::vector<Case> cases = {
      {"another key", release_, other_.sign(release_, comment("0.3.0")), "the update is signed with another key"},
      {"flipped byte", flipped, keys_.sign(release_, comment("0.3.0")), "the update's signature does not match it"},
      {"flipped trusted comment", release_, changed_comment,
       "the update's trusted comment does not match its signature"},
      {"no signature", release_, "", "the update's signature cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve("0.3.0", c.bytes, c.signature);
    SelfUpdater self = updater();
    EXPECT_EQ(check(self), "0.3.0 over 0.2.0");
    EXPECT_EQ(install(self), c.error);
    expect_untouched();
  }
}

// All these comments are signed with the configured key, so the refusals come from what the
// comments say. The first case offers 9.9.9 with a file signed as 0.1.0, which the check reports
// as newer and the install turns down.
TEST_F(SelfUpdaterTest, TheSignedCommentMustNameTheOfferForThisBuild) {
  struct Case {
    std::string name, manifest_version, signature, error;
  };
  const std::vector<Case> cases = {
      {"a genuinely signed older release under a newer manifest", "9.9.9", keys_.sign(release_, comment("0.1.0")),
       "the update is signed as version 0.1.0, not 9.9.9"},
      {"the release of another platform", "0.3.0", keys_.sign(release_, comment("0.3.0", "linux-aarch64")),
       "the update is signed for linux-aarch64, not linux-x86_64"},
      {"another version's comment", "0.3.0", keys_.sign(release_, comment("0.3.1")),
       "the update is signed as version 0.3.1, not 0.3.0"},
      {"a comment that names no version", "0.3.0", keys_.sign(release_, "timestamp:1700000000\tfile:quelt-desktop"),
       "the update's trusted comment does not name its version and target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.manifest_version, release_, c.signature);
    SelfUpdater self = updater();
    EXPECT_EQ(check(self), c.manifest_version + " over 0.2.0");
    EXPECT_EQ(install(self), c.error);
    // The comment travels in the manifest, so the refusal must come before the release itself is
    // requested.
    EXPECT_FALSE(release_fetched());
    expect_untouched();
  }
}

// The first round puts the link at a name the download might use, the second at the executable
// itself. Writing through either link would change the victim, while a rename replaces the link
// and leaves its target alone.
TEST_F(SelfUpdaterTest, ALinkPlantedBesideTheExecutableReceivesNothing) {
  const std::filesystem::path victim = folder_.path() / "victim";
  for (const std::filesystem::path& link : {folder_.path() / ".quelt-desktop.update", executable_}) {
    SCOPED_TRACE(link.filename().string());
    write_file(victim.string(), "someone else's file");
    ::chmod(victim.c_str(), 0600);
    // The second round removes the real executable first, because a link cannot be created over an
    // existing name.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(victim, link);
    SelfUpdater self = updater();
    ASSERT_EQ(check(self), "0.3.0 over 0.2.0");
    EXPECT_EQ(install(self), "installed");
    EXPECT_EQ(read_file(victim.string()), "someone else's file");
    struct stat status {};
    // The mode is checked as well as the content, since setting permissions through the link would
    // have changed the victim's 0600.
    ASSERT_EQ(::lstat(victim.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_FALSE(std::filesystem::is_symlink(executable_));
    EXPECT_EQ(read_file(executable_.string()), release_);
    // Restores a plain executable for the next round. The link goes first, so the write does not
    // follow it to the victim.
    std::filesystem::remove(link);
    write_file(executable_.string(), "the running program");
  }
}

TEST_F(SelfUpdaterTest, OneInstallAtATime) {
  {
    std::lock_guard lock(mutex_);
    // Holds back the release's reply, so that the first install is still running when the second
    // is started.
    release_delay_ = std::chrono::milliseconds(1500);
  }
  SelfUpdater self = updater();
  ASSERT_EQ(check(self), "0.3.0 over 0.2.0");
  // The loop below waits for two requests, the check's manifest and this install's release. By
  // then the first install is known to be waiting for the server.
  std::future<std::string> first = start_install(self);
  while (server_.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::promise<webview_shell::Result<void>> answered;
  self.download_and_install([](const webview_shell::DownloadEvent&) {},
                            [&answered](webview_shell::Result<void> installed) { answered.set_value(installed); });
  webview_shell::Result<void> second = answered.get_future().get();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "an update is already being installed");
  // The refused second call must not disturb the first, which still finishes and replaces the
  // executable.
  EXPECT_EQ(first.get(), "installed");
  EXPECT_EQ(read_file(executable_.string()), release_);
}

// The plain http address is refused for its scheme, so the error is not one about connecting. The
// missing manifest shows the opposite case, where the endpoint is acceptable and the server's 404
// becomes the check's error.
TEST_F(SelfUpdaterTest, OnlyHttpsEndpoints) {
  SelfUpdater plain = updater({"http://127.0.0.1:1/latest.json"});
  EXPECT_EQ(check(plain), "error: The configured updater endpoint must use a secure protocol like `https`.");
  SelfUpdater missing = updater({server_.url("/missing.json", "localhost")});
  EXPECT_EQ(check(missing), "error: HTTP status client error (404 Not Found) for url (" +
                                server_.url("/missing.json", "localhost") + ")");
  // A failed check leaves nothing to install.
  EXPECT_EQ(install(missing), "no newer release was found to install");
  expect_untouched();
}

TEST(UpdaterEndpoints, TheVariableReplacesTheConfiguredOnes) {
  const std::vector<std::string> configured = {"https://updates.example.org/latest.json"};
  auto with = [](std::string value) {
    return FixedEnvironment(std::map<std::string, std::string, std::less<>>{{"QUELT_UPDATER_ENDPOINT", std::move(value)}});
  };
  const std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> cases = {
      {std::nullopt, configured},
      {"https://127.0.0.1:8443/releases/latest.json", {"https://127.0.0.1:8443/releases/latest.json"}},
      // Not a usable value: the configured endpoints stay.
      {"", configured},
      {"https://x/\xff", configured},
      // Taken as given: the check refuses what is not https, as for a configured endpoint.
      {"http://127.0.0.1:1/latest.json", {"http://127.0.0.1:1/latest.json"}},
  };
  for (const auto& [value, endpoints] : cases) {
    // No value means an environment without the variable, which is a different case from one where
    // it is set to the empty text.
    const FixedEnvironment environment = value ? with(*value) : FixedEnvironment();
    EXPECT_EQ(updater_endpoints(configured, environment), endpoints) << value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quelt::host
