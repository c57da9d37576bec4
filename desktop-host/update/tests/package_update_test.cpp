// The package update commands against a loopback server: which manifests give an offer, how
// failures read, and what a download leaves on disk and tells the page on the way.

#include <quelt/host/package_update.hpp>
#include <quelt/host/secure_update_url.hpp>
#include <quelt/host/run_here.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <quelt/host/hex_digest.hpp>

namespace quelt::host {
namespace {

using core::testing::http_reply;
using core::testing::LoopbackServer;
using core::testing::Reply;
using namespace std::chrono_literals;

// The check's task run to its end on this thread.
core::Result<std::optional<UpdateInfo>, std::string> offer_at(std::string_view running, const std::string& url,
                                                              std::chrono::milliseconds limit = 10s) {
  // The lambda refers to this call's arguments, which stay alive because the task ends before
  // run_here returns.
  return run_here<core::Result<std::optional<UpdateInfo>, std::string>>(
      [&](core::Scheduler& scheduler) { return check_update(std::string(running), url, scheduler, limit); });
}

// `size` goes in unquoted; passing it with its own quotes makes the field a JSON string.
std::string manifest(std::string_view version, std::string_view size = "1024") {
  return R"({"versionName":")" + std::string(version) + R"(","url":"https://x/app.apk","sha256":"ab","size":)" +
         std::string(size) + "}";
}

// Of the third part only the leading digits count, so 0.3.0-beta is newer than 0.2.0, while
// 0.2.0-beta equals it. 10.0.0 beats 9.9.9 because the parts compare as numbers, not as text.
// "0.3" has two parts, "v0.3.0" starts with a letter and "0.3.0-rc.1" has four parts, so none of
// them parses.
TEST(CheckUpdate, OffersOnlyANewerTriple) {
  struct Case {
    std::string_view running;
    std::string_view offered;
    bool offer;
  };
  const std::vector<Case> cases = {
      {"0.2.0", "0.2.1", true},       {"0.2.0", "0.3.0", true},       {"0.2.0", "1.0.0", true},
      {"0.2.0", "0.3.0-beta", true},  {"9.9.9", "10.0.0", true},      {"0.2.0", "0.2.0", false},
      {"0.2.0", "0.1.9", false},      {"0.2.0", "0.0.99", false},     {"0.2.0", "0.3", false},
      {"0.2.0", "v0.3.0", false},     {"0.2.0", "0.3.0-rc.1", false}, {"0.2.0", "0.2.0-beta", false},
      {"0.2.0-rc.1", "9.0.0", false},  // a running version that never parses: never an offer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.running) + " -> " + std::string(c.offered));
    LoopbackServer server([&](const auto&) { return http_reply(200, "OK", manifest(c.offered)); });
    auto checked = offer_at(c.running, server.url("/android.json"));
    ASSERT_TRUE(checked) << checked.error();
    if (c.offer) {
      EXPECT_EQ(*checked, (UpdateInfo{std::string(c.offered), "https://x/app.apk", "ab", 1024}));
    } else {
      // No offer is still a success: the outer result holds an empty optional.
      EXPECT_EQ(*checked, std::nullopt);
    }
    // The check asks for the manifest alone and never for the package it names.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].request_line(), "GET /android.json HTTP/1.1");
  }
}

// The spaces are trimmed for the comparison only.
TEST(CheckUpdate, TheOfferKeepsTheVersionAsReceived) {
  LoopbackServer server([](const auto&) { return http_reply(200, "OK", manifest(" 0.3.0 ")); });
  auto checked = offer_at("0.2.0", server.url("/m"));
  ASSERT_TRUE(checked && *checked);
  EXPECT_EQ((*checked)->version, " 0.3.0 ");
}

// Status errors name the URL, while body errors don't. The manifests that can't be read share one
// message, whatever was wrong with them. The last case is a valid manifest followed by 262144
// spaces, which JSON permits, so its length alone makes it fail.
TEST(CheckUpdate, Failures) {
  struct Case {
    std::string name;
    Reply reply;
    std::string error;  // "<url>" stands for the manifest's URL
  };
  const std::vector<Case> cases = {
      {"status", http_reply(404, "Not Found", "gone"), "HTTP status client error (404 Not Found) for url (<url>)"},
      {"server error", http_reply(503, "Service Unavailable"),
       "HTTP status server error (503 Service Unavailable) for url (<url>)"},
      {"no size", http_reply(200, "OK", R"({"versionName":"1.0.0","url":"u","sha256":"ab"})"),
       "error decoding response body"},
      {"size as text", http_reply(200, "OK", manifest("1.0.0", "\"1024\"")), "error decoding response body"},
      {"no JSON", http_reply(200, "OK", "<html>"), "error decoding response body"},
      {"past 256 kB", http_reply(200, "OK", manifest("1.0.0") + std::string(256 * 1024, ' ')),
       "request or response body error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const auto&) { return c.reply; });
    const std::string url = server.url("/android.json");
    auto checked = offer_at("0.2.0", url);
    ASSERT_FALSE(checked);
    std::string expected = c.error;
    // The URL is known only once the server runs, so it is filled in here; 5 is the length of
    // "<url>".
    if (auto at = expected.find("<url>"); at != std::string::npos) expected.replace(at, 5, url);
    EXPECT_EQ(checked.error(), expected);
  }
}

// The header promises 100 bytes, but after the brace a single space follows every 50 ms. The
// remaining 99 bytes can't arrive within 500 ms, so the total limit ends the read, not a lack of
// traffic.
TEST(CheckUpdate, TheTotalLimitEndsASlowManifest) {
  LoopbackServer server([](const auto&) {
    return Reply{
        .bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", .trickle = " ", .pace = 50ms, .endless = true};
  });
  const auto started = std::chrono::steady_clock::now();
  auto checked = offer_at("0.2.0", server.url("/m"), 500ms);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "request or response body error");
  // Ten times the limit, which leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The foreign http host is refused by the scheme check. The empty text passes that check and fails
// in the client, hence the different message.
TEST(CheckUpdate, OnlyOverHttpsOrToThisMachine) {
  auto refused = offer_at("0.2.0", "http://updates.example.test/android.json");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Обновления загружаются только по https: http://updates.example.test/android.json");
  auto empty = offer_at("0.2.0", "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "builder error");
  LoopbackServer server([](const auto&) { return http_reply(200, "OK", manifest("0.1.0")); });
  // Only the outer result matters: 0.1.0 is older than 0.2.0, so it holds no offer.
  EXPECT_TRUE(offer_at("0.2.0", server.url("/m", "localhost")));
}

// Plain http only to this machine; a text that is no URL passes, since the client refuses it.
TEST(SecureUpdateUrl, HttpsOrThisMachine) {
  // Scheme and host match in either case. A name that merely begins with a loopback name or
  // address is refused, and so is [::2], since [::1] is the one IPv6 host accepted. ftp is refused
  // by its scheme, whatever the host.
  const std::pair<std::string, bool> cases[] = {
      {"https://updates.example.test/android.json", true},
      {"HTTPS://updates.example.test/", true},
      {"http://localhost:8080/m.json", true},
      {"http://LocalHost/m.json", true},
      {"http://127.0.0.1/m.json", true},
      {"http://127.1.2.3:9/m.json", true},
      {"http://[::1]:9/m.json", true},
      {"no url at all", true},
      {"", true},
      {"http://updates.example.test/android.json", false},
      {"HTTP://updates.example.test/", false},
      {"http://127.0.0.1.example.test/", false},
      {"http://localhost.example.test/", false},
      {"http://[::2]/", false},
      {"ftp://updates.example.test/android.apk", false},
  };
  for (const auto& [url, allowed] : cases) {
    const auto checked = check_secure_update_url(url);
    EXPECT_EQ(checked.has_value(), allowed) << url;
    // The expectation above doesn't stop the loop, so `!checked` keeps error() from being read on
    // a success.
    if (!allowed && !checked) {
      EXPECT_EQ(checked.error(), "Обновления загружаются только по https: " + url);
    }
  }
}

// --- download_update -------------------------------------------------------------------

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string text;
  // The array converts to a span of its full 32 bytes, which gives 64 characters.
  hex_digest(digest, text);
  return text;
}

std::string upper(std::string text) {
  // toupper is defined only for unsigned char values and EOF, so a negative char must be cast
  // first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives no value when the file can't be opened, so a missing file differs from an empty one.
std::optional<std::string> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One download's surroundings in a temporary home of its own. Events add up over several runs, so
// a test that looks at a later run's events clears them first. The local data folder doesn't exist
// until a download, or the test itself, creates it.
struct Download {
  core::testing::TemporaryFolder home;
  // Reads `home`, so `home` must stay declared before it: members are initialized in declaration
  // order.
  core::Result<AppFolders, std::string> folders =
      AppFolders{home.path() / "config", home.path() / "data", home.path() / "local" / "app.quelt.client"};
  std::vector<std::string> events;
  std::filesystem::path package() const { return folders->local_data_dir / "update.apk"; }
  // Every name in the local data folder.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // Throws when the folder is missing, so call this only once the folder has been created.
    for (const auto& entry : std::filesystem::directory_iterator(folders->local_data_dir)) {
      names.push_back(entry.path().filename());
    }
    // Directory iteration has no fixed order, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
  }

  // `size` as a manifest states it: by default above every package here.
  core::Result<std::string, std::string> run(const std::string& url, std::string_view sha256,
                                             std::uint64_t size = 1 << 20, std::chrono::milliseconds limit = 600s) {
    // `folders` is copied into the call, so one Download can run several times.
    return run_here<core::Result<std::string, std::string>>([&](core::Scheduler& scheduler) {
      return download_update(
          url, std::string(sha256), size, folders,
          [this](const DownloadEvent& event) { events.push_back(webview_shell::download_event_json(event)); }, scheduler, limit);
    });
  }
  // Adds up the progress events from their JSON text. Started and Finished have no "chunkLength"
  // and add nothing. The key with its quotes and colon is 14 characters, and stoull stops at the
  // first character after the number.
  std::uint64_t progress_total() const {
    std::uint64_t total = 0;
    for (const std::string& event : events) {
      if (auto at = event.find("\"chunkLength\":"); at != std::string::npos)
        total += std::stoull(event.substr(at + 14));
    }
    return total;
  }
};

// The expected digest is in uppercase, and the stated size equals the body's length exactly. The
// run therefore shows that the digest's case doesn't matter and that a body may reach its limit.
TEST(DownloadUpdate, StreamsThePackageAndChecksItsDigest) {
  std::string package(300000, '\0');
  // Gives values from 0 to 250 in a repeating pattern, zero and non-ASCII bytes included: byte 1
  // is 7919 % 251 = 138.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7919 % 251);
  LoopbackServer server([&](const auto&) { return http_reply(200, "OK", package); });
  Download download;
  auto path = download.run(server.url("/pkg.apk"), upper(sha256_hex(package)), package.size());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, download.package().string());
  EXPECT_EQ(file_bytes(download.package()), package);
  // Started, at least one progress event, and Finished.
  ASSERT_GE(download.events.size(), 3u);
  EXPECT_EQ(download.events.front(), R"({"event":"Started","data":{"contentLength":300000}})");
  EXPECT_EQ(download.events.back(), R"({"event":"Finished"})");
  EXPECT_EQ(download.progress_total(), package.size());
}

// The body comes as chunks of 5 and 6 bytes without a Content-Length header, so the length is
// unknown at the start while the progress still adds up to 11.
TEST(DownloadUpdate, WithoutADeclaredLengthStartedCarriesNull) {
  LoopbackServer server([](const auto&) {
    Reply chunked;
    chunked.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    return chunked;
  });
  Download download;
  auto path = download.run(server.url("/pkg.apk"), sha256_hex("hello world"));
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(download.events.front(), R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(download.progress_total(), 11u);
  EXPECT_EQ(file_bytes(download.package()), "hello world");
}

// Finished marks the end of the body and comes before the digest is compared, so it is the last
// event even here. The empty digest and the two 65-character ones fail on length alone; the 64
// zeros have the right length and fail on a character.
TEST(DownloadUpdate, AMismatchDeletesTheFileAfterFinished) {
  LoopbackServer server([](const auto&) { return http_reply(200, "OK", "hello"); });
  for (std::string sha256 :
       {std::string(), std::string(64, '0'), " " + sha256_hex("hello"), sha256_hex("hello") + "0"}) {
    SCOPED_TRACE(sha256);
    Download download;
    auto path = download.run(server.url("/pkg.apk"), sha256);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), "контрольная сумма загруженного файла не совпадает");
    EXPECT_EQ(download.events.back(), R"({"event":"Finished"})");
    // The folder was created but holds nothing, neither the package nor a partial file.
    EXPECT_EQ(download.files(), std::vector<std::string>{});
  }
}

// The second package is shorter, so a file overwritten in place without truncation would still
// show the tail of the first.
TEST(DownloadUpdate, ASecondDownloadReplacesTheFirst) {
  LoopbackServer server([](const core::testing::ReceivedRequest& request) {
    return http_reply(200, "OK", request.request_line().find("/first") != std::string::npos ? "first package" : "two");
  });
  Download download;
  ASSERT_TRUE(download.run(server.url("/first"), sha256_hex("first package")));
  ASSERT_TRUE(download.run(server.url("/second"), sha256_hex("two")));
  EXPECT_EQ(file_bytes(download.package()), "two");
}

// The 404 and the refused URL end in get_update_file, before Started and before any folder is
// made. Missing folders are noticed later, after the response, so that run does send Started.
TEST(DownloadUpdate, FailuresBeforeTheFileTouchNothing) {
  LoopbackServer server([](const auto&) { return http_reply(404, "Not Found"); });
  Download download;
  const std::string url = server.url("/pkg.apk");
  auto path = download.run(url, sha256_hex(""));
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "HTTP status client error (404 Not Found) for url (" + url + ")");
  EXPECT_EQ(download.events, std::vector<std::string>{});
  // The folder is created only after an accepted response, so its absence shows how early the
  // download ended.
  EXPECT_FALSE(std::filesystem::exists(download.folders->local_data_dir));

  Download insecure;
  auto refused = insecure.run("http://example.test/pkg.apk", "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Обновления загружаются только по https: http://example.test/pkg.apk");

  LoopbackServer ok([](const auto&) { return http_reply(200, "OK", "x"); });
  Download folderless;
  // From here on package() and files() must not be called on this object, since both dereference
  // `folders`.
  folderless.folders = core::unexpected(std::string("unknown path"));
  auto unknown = folderless.run(ok.url("/pkg.apk"), sha256_hex("x"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown path");
  EXPECT_EQ(folderless.events, std::vector<std::string>{R"({"event":"Started","data":{"contentLength":1}})"});
}

// The second reply promises 1000000 bytes, sends seven and then one more every 20 ms, so the 600
// ms limit ends it. The stated size, 1 << 20 = 1048576, is above the promised length, so the size
// limit plays no part.
TEST(DownloadUpdate, AFailedDownloadLeavesThePreviousPackage) {
  LoopbackServer server([](const core::testing::ReceivedRequest& request) {
    if (request.request_line().find("/first") != std::string::npos) return http_reply(200, "OK", "first package");
    return Reply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npartial",
                 .trickle = "x",
                 .pace = 20ms,
                 .endless = true};
  });
  Download download;
  ASSERT_TRUE(download.run(server.url("/first"), sha256_hex("first package")));
  // Drops the first run's events, Finished among them, so that the checks below see only the
  // second run's.
  download.events.clear();
  auto path = download.run(server.url("/pkg.apk"), sha256_hex(""), 1 << 20, 600ms);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "request or response body error");
  EXPECT_NE(download.events.back(), R"({"event":"Finished"})");
  // "partial" is 7 bytes; trickled bytes may add to it before the limit, so the exact total isn't
  // fixed.
  EXPECT_GE(download.progress_total(), 7u);
  EXPECT_EQ(file_bytes(download.package()), "first package");
  // The one name left is the earlier package; the partial download left no file of its own.
  EXPECT_EQ(download.files(), std::vector<std::string>{"update.apk"});
}

// A package past the size its manifest stated, however its length is told: the download fails
// (though the digest would match), what was written goes and the previous package stays.
TEST(DownloadUpdate, ABodyPastTheStatedSizeIsTheDownloadsError) {
  const std::string stated(64 * 1024, 'p');  // several pieces
  const std::string longer = stated + "and more";
  // `longer` passes the stated 65536 bytes by 8. A declared length gives that away before any
  // piece is written, so no progress is reported. The other two replies show it only after pieces
  // have been written. In the chunked body, 10000 is hexadecimal for 65536.
  const struct {
    const char* name;
    std::string head;
    std::string body;
    bool pieces_written;  // before the body went past the size
  } cases[] = {
      {"declared", "Content-Length: " + std::to_string(longer.size()) + "\r\n", longer, false},
      {"chunked", "Transfer-Encoding: chunked\r\n", "10000\r\n" + stated + "\r\n8\r\nand more\r\n0\r\n\r\n", true},
      {"until the connection closes", "Connection: close\r\n", longer, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    LoopbackServer server([&](const core::testing::ReceivedRequest& request) {
      if (request.request_line().find("/first") != std::string::npos) return http_reply(200, "OK", "first package");
      Reply reply;
      reply.bytes = "HTTP/1.1 200 OK\r\n" + each.head + "\r\n" + each.body;
      // The third reply has neither a length nor chunks, so only closing the connection ends its
      // body.
      reply.close = true;
      return reply;
    });
    Download download;
    ASSERT_TRUE(download.run(server.url("/first"), sha256_hex("first package")));
    download.events.clear();
    auto path = download.run(server.url("/pkg.apk"), sha256_hex(longer), stated.size());
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), "request or response body error");
    EXPECT_NE(download.events.back(), R"({"event":"Finished"})");
    EXPECT_EQ(download.progress_total() > 0, each.pieces_written) << download.progress_total();
    // The piece that would pass the limit is never reported, so the total stays within the stated
    // size.
    EXPECT_LE(download.progress_total(), stated.size());
    EXPECT_EQ(file_bytes(download.package()), "first package");
    EXPECT_EQ(download.files(), std::vector<std::string>{"update.apk"});
  }
}

// The link stands where the package will go. Opening that path for writing would follow it and
// overwrite `victim`; putting a new file in the link's place leaves `victim` as it was.
TEST(DownloadUpdate, ALinkPlantedAtThePackageReceivesNothing) {
  LoopbackServer server([](const auto&) { return http_reply(200, "OK", "the package"); });
  Download download;
  const std::filesystem::path victim = download.home.path() / "victim";
  std::ofstream(victim) << "someone else's file";
  // The download would create this folder itself, but the link needs it beforehand.
  std::filesystem::create_directories(download.folders->local_data_dir);
  std::filesystem::create_symlink(victim, download.package());
  auto path = download.run(server.url("/pkg.apk"), sha256_hex("the package"));
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(file_bytes(victim), "someone else's file");
  // is_symlink looks at the entry itself, while reading the bytes would follow a link and couldn't
  // tell the two apart.
  EXPECT_FALSE(std::filesystem::is_symlink(download.package()));
  EXPECT_EQ(file_bytes(download.package()), "the package");
  EXPECT_EQ(download.files(), std::vector<std::string>{"update.apk"});
  // Readable by its owner alone, whatever the umask.
  EXPECT_EQ(std::filesystem::status(download.package()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace quelt::host
