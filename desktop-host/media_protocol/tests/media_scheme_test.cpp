/*
 * Drives serve_media_request against a loopback upstream and checks both sides: the response given
 * to the web view and the requests the upstream received. A normal request makes two calls, first
 * the link call with the token, then the file call to the url the link reply gave. Tests replace
 * link_reply_ or file_reply_ to shape either answer and read warned_ for the refusals. Requests
 * pile up for the whole test, so loops note the count before each case and index from it.
 */
#include <quelt/host/media_scheme.hpp>
#include <quelt/host/run_here.hpp>
#include <quelt/host/shared_http_client.hpp>
#include <quelt/testing/loopback_server.hpp>

#include <gtest/gtest.h>

#include <mutex>

namespace quelt::host {
namespace {

using core::testing::http_reply;
using core::testing::LoopbackServer;
using core::testing::ReceivedRequest;
using core::testing::Reply;
using webview_shell::Header;
using webview_shell::SchemeRequest;
using webview_shell::SchemeResponse;

// The scheme's task run to its end on this thread.
SchemeResponse served(const MediaSources& sources, std::string uri, std::vector<Header> headers = {}) {
  return run_here<SchemeResponse>([&](core::Scheduler& scheduler) {
    return serve_media_request(sources, SchemeRequest{std::move(uri), "GET", std::move(headers)}, scheduler);
  });
}

std::string path_of(const ReceivedRequest& request) {
  const std::string line = request.request_line();
  // Takes what lies between the first and the last space, query included: "GET /files/a1?sig=s
  // HTTP/1.1" gives "/files/a1?sig=s".
  const std::size_t start = line.find(' ') + 1;
  return line.substr(start, line.rfind(' ') - start);
}

// An upstream whose link call answers with a link to /files/<id>, and whose file call answers
// with `file_reply_`; either can be replaced by a case.
class MediaSchemeTest : public ::testing::Test {
 protected:
  // Builds the sources anew for each request from the fixture's members. They are local, which is
  // enough because served runs the task to its end before it returns.
  SchemeResponse serve(std::string uri, std::vector<Header> headers = {}) {
    const MediaSources sources = media_sources(shared_http_client(), server_url_, token_, warnings_);
    return served(sources, std::move(uri), std::move(headers));
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const ReceivedRequest& request : upstream_.requests()) out.push_back(path_of(request));
    return out;
  }

  std::function<Reply(const ReceivedRequest&)> link_reply_ = [](const ReceivedRequest& request) {
    std::string id = path_of(request).substr(std::string("/attachments/").size());
    // Cutting at "/link" also drops a query, so "/attachments/a1/link?variant=thumb" gives "a1",
    // the same as the plain link path.
    id = id.substr(0, id.find("/link"));
    return http_reply(200, "OK", R"({"url":"/files/)" + id + R"(?sig=s","expires_at":"x"})",
                      {{"Content-Type", "application/json"}});
  };
  // Carries headers that must not reach the web view, next to the ones that must, so the first
  // test can tell them apart.
  std::function<Reply(const ReceivedRequest&)> file_reply_ = [](const ReceivedRequest&) {
    return http_reply(206, "Partial Content", "0123",
                      {{"Content-Type", "video/webm"},
                       {"Content-Range", "bytes 0-3/10"},
                       {"Set-Cookie", "a=1"},
                       {"Cache-Control", "no-store"},
                       {"Content-Disposition", "attachment"}});
  };
  // Declared after the two reply functions its handler calls, so it is built after them and
  // destroyed before them. The handler looks them up on each request, which lets a test swap a
  // reply between two calls. A path counts as a link call when "/attachments/" appears anywhere in
  // it, not just at its start.
  LoopbackServer upstream_{[this](const ReceivedRequest& request) {
    return path_of(request).find("/attachments/") != std::string::npos ? link_reply_(request) : file_reply_(request);
  }};
  // Must follow upstream_, whose address it takes. The url has no trailing slash; the paths
  // expected in the tests rely on that.
  ServerUrl server_url_{upstream_.url("")};
  MediaToken token_;
  std::mutex mutex_;
  std::vector<MediaWarning> warned_;
  // Uses mutex_ and warned_, so it is declared after both. The tests read warned_ without the
  // lock, once the request has ended.
  MediaWarnings warnings_ = [this](const MediaWarning& warning) {
    std::lock_guard lock(mutex_);
    warned_.push_back(warning);
  };
  void SetUp() override { token_.set("tok-secret"); }
};

TEST_F(MediaSchemeTest, ServesTheLinkedFileWithTheRangeHeaders) {
  SchemeResponse response = serve("quelt-media://localhost/a1", {{"Range", "bytes=0-3"}});
  EXPECT_EQ(response.status, 206);
  // Compared as an ordered list, so the order and the lower-case names are part of the check.
  // Set-Cookie and Cache-Control are dropped, and so is the upstream's Content-Disposition,
  // because a video is shown inline.
  EXPECT_EQ(response.headers, (std::vector<Header>{{"access-control-allow-origin", "*"},
                                                   {"accept-ranges", "bytes"},
                                                   {"content-type", "video/webm"},
                                                   {"content-range", "bytes 0-3/10"},
                                                   {"content-length", "4"},
                                                   {"x-content-type-options", "nosniff"},
                                                   {"content-security-policy", "sandbox"}}));
  EXPECT_EQ(response.body, "0123");
  const auto requests = upstream_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(path_of(requests[0]), "/attachments/a1/link");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-secret");
  EXPECT_EQ(path_of(requests[1]), "/files/a1?sig=s");
  EXPECT_EQ(requests[1].header("range"), "bytes=0-3");
  // The token goes with the link call alone; the file call has to do without it even though it
  // reaches the same server.
  EXPECT_FALSE(requests[1].header("authorization"));
  EXPECT_TRUE(warned_.empty());
}

TEST_F(MediaSchemeTest, TheIdIsThePathWithoutItsLeadingSlashesAndCannotClimb) {
  struct Case {
    std::string uri;
    std::optional<std::string> link_path;  // none: 404 without an upstream call
  };
  // An id is refused when it is empty, holds a backslash, or has a segment of exactly one or two
  // dots, in plain or percent-encoded form. Whole segments count, so "a..b" and "..." pass.
  // Decoding serves only for the check and goes one level deep: "a%255Cb" becomes "a%5Cb", which
  // has no backslash, and the link path keeps the id as it was written. Query and fragment are not
  // part of the id.
  const Case cases[] = {
      {"quelt-media://localhost", std::nullopt},
      {"quelt-media://localhost/", std::nullopt},
      {"quelt-media://localhost///", std::nullopt},
      {"quelt-media://localhost/?variant=thumb", std::nullopt},
      {"quelt-media://localhost//abc", "/attachments/abc/link"},
      {"quelt-media://localhost/abc/def", "/attachments/abc/def/link"},
      {"quelt-media://localhost/a%20b#frag", "/attachments/a%20b/link"},
      {"quelt-media://localhost/a..b", "/attachments/a..b/link"},
      {"quelt-media://localhost/...", "/attachments/.../link"},
      {"quelt-media://localhost/%2e%2e%2e", "/attachments/%2e%2e%2e/link"},
      {"quelt-media://localhost/..", std::nullopt},
      {"quelt-media://localhost/.", std::nullopt},
      {"quelt-media://localhost/../users/me", std::nullopt},
      {"quelt-media://localhost/a/../../users", std::nullopt},
      {"quelt-media://localhost/a/.", std::nullopt},
      {"quelt-media://localhost/%2e%2e/users", std::nullopt},
      {"quelt-media://localhost/%2E%2E/users", std::nullopt},
      {"quelt-media://localhost/.%2e/users", std::nullopt},
      {"quelt-media://localhost/a/%2e", std::nullopt},
      // An encoded "/" is a separator once the server decodes the path.
      {"quelt-media://localhost/..%2F..%2Fusers%2Fme", std::nullopt},
      {"quelt-media://localhost/a%2F..%2F..%2Fusers", std::nullopt},
      {"quelt-media://localhost/abc%2Fdef", "/attachments/abc%2Fdef/link"},
      // A server that reads URLs as browsers do takes "\\" for "/".
      {"quelt-media://localhost/a-photo\\..\\a-private", std::nullopt},
      {"quelt-media://localhost/a\\..\\..\\users\\me", std::nullopt},
      {"quelt-media://localhost/..%5C..%5Cusers%5Cme", std::nullopt},
      {"quelt-media://localhost/a%5c..%5cb", std::nullopt},
      {"quelt-media://localhost/a\\b", std::nullopt},
      {"quelt-media://localhost/a%255Cb", "/attachments/a%255Cb/link"},
  };
  for (const Case& c : cases) {
    const std::size_t before = upstream_.requests().size();
    SchemeResponse response = serve(c.uri);
    if (!c.link_path) {
      EXPECT_EQ(response.status, 404) << c.uri;
      EXPECT_EQ(response.headers, (std::vector<Header>{{"access-control-allow-origin", "*"}})) << c.uri;
      // An unchanged count shows that the id was refused before even the link call was made.
      EXPECT_EQ(upstream_.requests().size(), before) << c.uri;
      continue;
    }
    EXPECT_EQ(response.status, 206) << c.uri;
    // Stops the test here if no call was made, since the next line indexes the request list at
    // before.
    ASSERT_GT(upstream_.requests().size(), before) << c.uri;
    EXPECT_EQ(path_of(upstream_.requests()[before]), *c.link_path);
  }
  EXPECT_TRUE(warned_.empty());
}

TEST_F(MediaSchemeTest, OnlyTheFirstVariantItemCountsAndOnlyThumbSelects) {
  // The first variant item decides, so "?variant=big&variant=thumb" asks for the plain link. The
  // value is compared as written: "Thumb" differs in case and "%74humb" is not decoded.
  const std::pair<std::string, bool> cases[] = {
      {"?variant=thumb", true},
      {"?x=1&variant=thumb", true},
      {"?variant=thumb&variant=big", true},
      {"?variant=big&variant=thumb", false},
      {"?variant=Thumb", false},
      {"?variant=", false},
      {"?variant=thumb2", false},
      {"?variant=%74humb", false},
      {"", false},
  };
  for (const auto& [query, thumbnail] : cases) {
    const std::size_t before = upstream_.requests().size();
    EXPECT_EQ(serve("quelt-media://localhost/a1" + query).status, 206) << query;
    // Compares the whole path, which also shows that other query items such as "x=1" are not
    // passed on to the link call.
    EXPECT_EQ(path_of(upstream_.requests().at(before)),
              thumbnail ? "/attachments/a1/link?variant=thumb" : "/attachments/a1/link")
        << query;
  }
}

TEST_F(MediaSchemeTest, WithoutATokenAnswers401AndAnEmptyTokenIsSent) {
  MediaToken none;
  // Built by hand because serve uses token_, which SetUp has already set; none has never been
  // given a value.
  const MediaSources sources = media_sources(shared_http_client(), server_url_, none, warnings_);
  EXPECT_EQ(served(sources, "quelt-media://localhost/a1").status, 401);
  // The id is checked before the token, so an empty id gives 404 even when there is no token.
  EXPECT_EQ(served(sources, "quelt-media://localhost//").status, 404);
  EXPECT_TRUE(upstream_.requests().empty());

  // A token that was set to empty text still counts as present: the call is made, with nothing
  // after "Bearer ".
  token_.set("");
  EXPECT_EQ(serve("quelt-media://localhost/a1").status, 206);
  EXPECT_EQ(upstream_.requests().at(0).header("authorization"), "Bearer ");
}

TEST_F(MediaSchemeTest, TheClientRangeIsCappedAndOnlyVisibleTextCounts) {
  // The span is 4194304 bytes, so a range from 0 ends at 4194303 and one from 100 at 100 + 4194303
  // = 4194403. "bytes = 0-1" falls back to the default because the space keeps it from starting
  // with "bytes=", while a tab after the "=" is trimmed.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "bytes=0-4194303"},
      {"bytes=100-200", "bytes=100-200"},
      {"bytes=100-99999999", "bytes=100-4194403"},
      {"bytes = 0-1", "bytes=0-4194303"},
      {"bytes=\t5-6", "bytes=5-6"},
      {"bytes=5-6\xc2\xa0", "bytes=0-4194303"},  // a byte above 0x7E: the header counts as absent
  };
  for (const auto& [header, upstream] : cases) {
    std::vector<Header> headers;
    if (header) headers.emplace_back("range", *header);
    const std::size_t before = upstream_.requests().size();
    serve("quelt-media://localhost/a1", headers);
    // The request at before is the link call and the next one is the file call, which carries the
    // range. at() throws if the file call was never made.
    EXPECT_EQ(upstream_.requests().at(before + 1).header("range"), upstream) << header.value_or("(none)");
  }
}

TEST_F(MediaSchemeTest, AFileCallsStatusPassesThrough) {
  // Error statuses of the file call are handed on without a warning, unlike those of the link
  // call, which become 502.
  for (int status : {200, 403, 416, 500}) {
    file_reply_ = [status](const ReceivedRequest&) {
      return http_reply(status, "Whatever", "", {{"Content-Range", "bytes */10"}, {"X-Other", "1"}});
    };
    SchemeResponse response = serve("quelt-media://localhost/a1");
    EXPECT_EQ(response.status, status);
    // X-Other is dropped. The reply has no Content-Type, so it is not known to be an image, audio
    // or video and is marked as an attachment.
    EXPECT_EQ(response.headers, (std::vector<Header>{{"access-control-allow-origin", "*"},
                                                     {"accept-ranges", "bytes"},
                                                     {"content-range", "bytes */10"},
                                                     {"content-length", "0"},
                                                     {"x-content-type-options", "nosniff"},
                                                     {"content-security-policy", "sandbox"},
                                                     {"content-disposition", "attachment"}}));
  }
  EXPECT_TRUE(warned_.empty());
}

TEST_F(MediaSchemeTest, ARangeEndingBeforeItsStartIsAnswered416WithoutAskingTheServer) {
  // Only the first range of a list counts, so "bytes=5-1,0-10" is refused although its second
  // range could be served.
  for (const char* range : {"bytes=5-1", "bytes=1024-0", "bytes=5-1,0-10"}) {
    SchemeResponse response = serve("quelt-media://localhost/a1", {{"Range", range}});
    EXPECT_EQ(response.status, 416) << range;
    EXPECT_EQ(response.headers, empty_response(416).headers) << range;
    EXPECT_TRUE(response.body.empty()) << range;
  }
  // Not even the link call is made, so the range is judged before the upstream is asked for
  // anything.
  EXPECT_TRUE(upstream_.requests().empty());
  EXPECT_TRUE(warned_.empty());
}

TEST_F(MediaSchemeTest, AWholeFileForARangeFromTheStartIsCutToTheSpan) {
  struct Case {
    std::string name;
    std::string range;
    Reply reply;
    std::uint16_t status;
    std::optional<std::string> content_range;
    std::string body;
  };
  Reply unsized;
  // No Content-Length: the body's end is known only from the connection closing, so the total size
  // is unknown when the head arrives.
  unsized.bytes = "HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\n\r\n0123456789";
  unsized.close = true;
  Reply endless;
  endless.bytes = "HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\n\r\n";
  endless.trickle = "z";
  // The body never ends, so the case passes only if reading stops once the 1024 bytes asked for
  // have arrived.
  endless.endless = true;
  const Case cases[] = {
      {"sized", "bytes=0-3", http_reply(200, "OK", "0123456789", {{"Content-Type", "video/webm"}}), 206,
       "bytes 0-3/10", "0123"},
      {"unsized", "bytes=0-3", unsized, 206, "bytes 0-3/*", "0123"},
      {"endless", "bytes=0-1023", endless, 206, "bytes 0-1023/*", std::string(1024, 'z')},
      {"within the span", "bytes=0-", http_reply(200, "OK", "0123456789", {{"Content-Type", "video/webm"}}), 200,
       std::nullopt, "0123456789"},
  };
  for (const Case& c : cases) {
    file_reply_ = [&](const ReceivedRequest&) { return c.reply; };
    SchemeResponse response = serve("quelt-media://localhost/a1", {{"Range", c.range}});
    EXPECT_EQ(response.status, c.status) << c.name;
    std::vector<Header> expected{{"access-control-allow-origin", "*"}, {"accept-ranges", "bytes"},
                                 {"content-type", "video/webm"}};
    if (c.content_range) expected.emplace_back("content-range", *c.content_range);
    if (c.content_range || c.name != "unsized") expected.emplace_back("content-length", std::to_string(c.body.size()));
    expected.emplace_back("x-content-type-options", "nosniff");
    expected.emplace_back("content-security-policy", "sandbox");
    EXPECT_EQ(response.headers, expected) << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
  }
  EXPECT_TRUE(warned_.empty());
}

TEST_F(MediaSchemeTest, RepliesPastTheirLimitsAreRefusals) {
  Reply declared;
  // Declares 512 MiB (536870912 bytes) for a range of 1024.
  declared.bytes = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1023/536870912\r\n"
                   "Content-Length: 536870912\r\n\r\n";
  declared.trickle = std::string(4096, 'z');
  declared.endless = true;
  Reply trickling;
  trickling.bytes = "HTTP/1.1 206 Partial Content\r\nContent-Length: 1024\r\n\r\n";
  trickling.trickle = "z";
  // At one byte per 50 ms the declared 1024 bytes would take about 51 seconds, against the 400 ms
  // limit in the cases that use this reply. Bytes keep coming, so a limit on silence alone would
  // not end it.
  trickling.pace = std::chrono::milliseconds(50);
  trickling.endless = true;
  // The JSON is valid and its url usable, so size is the only ground for refusal: the padding
  // alone is 71680 bytes, against a limit of 65536.
  Reply big_link = http_reply(200, "OK", R"({"url":"/files/a1","pad":")" + std::string(70 * 1024, 'x') + R"("})");
  struct Case {
    std::string name;
    std::string range;
    std::optional<Reply> link;
    std::optional<Reply> file;
    MediaLimits limits;
  };
  // The second row is one byte past what is tolerated: 1024 for the span, 65536 of slack, and 1.
  // In the third, a 200 holds the file from its start, which cannot stand in for a range from 10.
  const Case cases[] = {
      {"a range answered with far more", "bytes=0-1023", std::nullopt, declared, {}},
      {"a range answered with its span and 64 kB more", "bytes=0-1023", std::nullopt,
       http_reply(206, "Partial Content", std::string(1024 + 64 * 1024 + 1, 'z')), {}},
      {"a whole file for a range further on", "bytes=10-20", std::nullopt, http_reply(200, "OK", "0123456789abcdef"),
       {}},
      {"a link past 64 kB", "bytes=0-", big_link, std::nullopt, {}},
      {"a file a byte now and then", "bytes=0-1023", std::nullopt, trickling, {std::chrono::milliseconds(400)}},
      {"a link a byte now and then", "bytes=0-", trickling, std::nullopt, {std::chrono::milliseconds(400)}},
  };
  for (const Case& c : cases) {
    if (c.link) link_reply_ = [&](const ReceivedRequest&) { return *c.link; };
    if (c.file) file_reply_ = [&](const ReceivedRequest&) { return *c.file; };
    warned_.clear();
    // Goes around serve, which has no way to pass the case's limits.
    const MediaSources sources = media_sources(shared_http_client(), server_url_, token_, warnings_);
    SchemeResponse response = run_here<SchemeResponse>([&](core::Scheduler& scheduler) {
      return serve_media_request(sources, SchemeRequest{"quelt-media://localhost/a1", "GET", {{"Range", c.range}}},
                                 scheduler, c.limits);
    });
    EXPECT_EQ(response.status, 502) << c.name;
    EXPECT_TRUE(response.body.empty()) << c.name;
    EXPECT_EQ(warned_.size(), 1u) << c.name;
  }
}

TEST_F(MediaSchemeTest, OnlyImagesAudioAndVideoAreServedInline) {
  // Case and leading space are ignored, and parameters do not count: "text/plain; x=image/png" is
  // judged by "text/plain". "imagex/png" shows that the part before the slash has to match in
  // full.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"image/png", true},
      {"audio/ogg; codecs=opus", true},
      {" Video/MP4", true},
      {"image/svg+xml", true},
      {"text/html", false},
      {"text/html; charset=utf-8", false},
      {"application/xhtml+xml", false},
      {"application/pdf", false},
      {"text/plain; x=image/png", false},
      {"imagex/png", false},
      {std::nullopt, false},
  };
  for (const auto& [type, inline_shown] : cases) {
    // Copies the type into the handler, which is stored in the fixture and should not depend on
    // the loop's binding.
    file_reply_ = [type = type](const ReceivedRequest&) {
      std::vector<std::pair<std::string, std::string>> headers;
      if (type) headers.emplace_back("Content-Type", *type);
      return http_reply(200, "OK", "<script>1</script>", headers);
    };
    SchemeResponse response = serve("quelt-media://localhost/a1");
    const auto has = [&response](std::string_view name, std::string_view value) {
      return std::find(response.headers.begin(), response.headers.end(), Header(name, value)) !=
             response.headers.end();
    };
    const std::string label = type.value_or("(none)");
    // These two headers are expected for each type, inline or not; only the attachment header
    // depends on the type.
    EXPECT_TRUE(has("x-content-type-options", "nosniff")) << label;
    EXPECT_TRUE(has("content-security-policy", "sandbox")) << label;
    EXPECT_EQ(has("content-disposition", "attachment"), !inline_shown) << label;
  }
}

TEST_F(MediaSchemeTest, RefusalsAnswer502AndWarnWithoutTheToken) {
  struct Case {
    std::string name;
    std::function<Reply(const ReceivedRequest&)> link;
    std::size_t upstream_calls;
  };
  // A link has to stay on the server: "//evil.test/x" and the absolute url name another host, and
  // "@evil.test/x" put straight after the server's address would turn that address into userinfo
  // and evil.test into the host. Failed statuses and unreadable bodies are refused the same way,
  // and each row stops after its link call.
  const Case cases[] = {
      {"link 404", [](const ReceivedRequest&) { return http_reply(404, "Not Found"); }, 1},
      {"link 500", [](const ReceivedRequest&) { return http_reply(500, "Internal Server Error"); }, 1},
      {"no url", [](const ReceivedRequest&) { return http_reply(200, "OK", R"({"expires_at":"x"})"); }, 1},
      {"not json", [](const ReceivedRequest&) { return http_reply(200, "OK", "<html>"); }, 1},
      {"another host", [](const ReceivedRequest&) { return http_reply(200, "OK", R"({"url":"//evil.test/x"})"); }, 1},
      {"absolute", [](const ReceivedRequest&) { return http_reply(200, "OK", R"({"url":"http://evil.test/x"})"); }, 1},
      {"userinfo", [](const ReceivedRequest&) { return http_reply(200, "OK", R"({"url":"@evil.test/x"})"); }, 1},
  };
  for (const Case& c : cases) {
    link_reply_ = c.link;
    warned_.clear();
    const std::size_t before = upstream_.requests().size();
    SchemeResponse response = serve("quelt-media://localhost/a1?variant=thumb");
    EXPECT_EQ(response.status, 502) << c.name;
    EXPECT_EQ(response.headers, (std::vector<Header>{{"access-control-allow-origin", "*"}})) << c.name;
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(upstream_.requests().size() - before, c.upstream_calls) << c.name;
    // Ends the test unless there is exactly one warning, as the lines below read warned_[0].
    ASSERT_EQ(warned_.size(), 1u) << c.name;
    EXPECT_EQ(warned_[0].target, "quelt_desktop::media_protocol");
    EXPECT_EQ(warned_[0].message, "media protocol: refusing");
    EXPECT_EQ(warned_[0].uri, "quelt-media://localhost/a1?variant=thumb");
    EXPECT_FALSE(warned_[0].error.empty()) << c.name;
    EXPECT_EQ(warned_[0].error.find("tok-secret"), std::string::npos) << c.name;
  }
}

TEST_F(MediaSchemeTest, ABrokenFileCallOrAnUnreachableServerIsARefusal) {
  file_reply_ = [](const ReceivedRequest&) {
    Reply reply;
    // Promises 100 bytes, sends 4 and closes. The upstream's 200 must not be passed on, because
    // the body turns out to be broken.
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart";
    reply.close = true;
    return reply;
  };
  EXPECT_EQ(serve("quelt-media://localhost/a1").status, 502);
  ASSERT_EQ(warned_.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the text free.
  EXPECT_EQ(warned_[0].error.rfind("request or response body error", 0), 0u) << warned_[0].error;

  // Nothing is expected to listen on port 1, so the connection itself fails.
  ServerUrl nowhere("http://127.0.0.1:1");
  const MediaSources sources = media_sources(shared_http_client(), nowhere, token_, warnings_);
  EXPECT_EQ(served(sources, "quelt-media://localhost/a1").status, 502);
  // warned_ was not cleared, so the count includes the warning from the broken file call.
  ASSERT_EQ(warned_.size(), 2u);
  EXPECT_EQ(warned_[1].error.rfind("error sending request", 0), 0u) << warned_[1].error;
}

TEST_F(MediaSchemeTest, TheServerUrlIsUsedAsStored) {
  // A trailing slash is not tidied away: "/" followed by "/attachments/a1/link" gives the doubled
  // slash expected below.
  server_url_.replace(upstream_.url("/"));
  serve("quelt-media://localhost/a1");
  EXPECT_EQ(path_of(upstream_.requests().at(0)), "//attachments/a1/link");
}

TEST(EmptyResponse, HasOnlyTheOriginHeaderAndNoBody) {
  SchemeResponse response = empty_response(404);
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.headers, (std::vector<Header>{{"access-control-allow-origin", "*"}}));
  EXPECT_TRUE(response.body.empty());
}

}  // namespace
}  // namespace quelt::host
