// The host's pure helpers: the socket URL, the client id and the client frames.

#include <quelt/host/client_frames.hpp>
#include <quelt/host/engine_host.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using quelt::host::build_socket_url;

// One row of the table below. The fields are C strings, so a token holding a zero byte can't be a
// row and is checked apart from the loop.
struct SocketUrlCase {
  const char* server_url;
  const char* token;
  const char* expected;
};

TEST(BuildSocketUrl, SchemesSlashesAndTokenBytes) {
  const SocketUrlCase cases[] = {
      {"http://127.0.0.1:8080", "abc", "ws://127.0.0.1:8080/ws?token=abc"},
      {"https://chat.example", "abc", "wss://chat.example/ws?token=abc"},
      {"https://chat.example///", "abc", "wss://chat.example/ws?token=abc"},
      {"https://chat.example/api/", "t", "wss://chat.example/api/ws?token=t"},
      // Exact and case-sensitive: other schemes pass unchanged.
      {"HTTPS://chat.example", "t", "HTTPS://chat.example/ws?token=t"},
      {"ws://chat.example", "t", "ws://chat.example/ws?token=t"},
      {"wss://chat.example", "t", "wss://chat.example/ws?token=t"},
      // Slashes go first, so a bare prefix is no longer one.
      {"https://", "t", "https:/ws?token=t"},
      {"http://", "t", "http:/ws?token=t"},
      {"http://x", "t", "ws://x/ws?token=t"},
      {"", "t", "/ws?token=t"},
      {"http://h", "", "ws://h/ws?token="},
      {"http://h", "AZaz09-._~", "ws://h/ws?token=AZaz09-._~"},
      {"http://h", "a b+c/d=e", "ws://h/ws?token=a%20b%2Bc%2Fd%3De"},
      {"http://h", "\xD0\xB9%", "ws://h/ws?token=%D0%B9%25"},
  };
  for (const SocketUrlCase& c : cases) {
    // Both inputs are printed on a mismatch, and the remaining rows still run.
    EXPECT_EQ(build_socket_url(c.server_url, c.token), c.expected) << c.server_url << " / " << c.token;
  }
  // The explicit length 3 keeps the leading zero byte, at which a plain C string would end. Each
  // byte becomes its own escape: 00, 7F, FF.
  EXPECT_EQ(build_socket_url("http://h", std::string("\0\x7F\xFF", 3)), "ws://h/ws?token=%00%7F%FF");
}

TEST(MakeClientId, ProcessIdAndNanosecondsSinceTheEpoch) {
  const std::string prefix = "desktop-" + std::to_string(::getpid()) + "-";
  using std::chrono::system_clock;
  // 1700000000 seconds times 10^9 gives the 19-digit suffix.
  EXPECT_EQ(quelt::host::make_client_id(system_clock::time_point(std::chrono::seconds(1700000000))),
            prefix + "1700000000000000000");
  EXPECT_EQ(quelt::host::make_client_id(system_clock::time_point(std::chrono::nanoseconds(7))), prefix + "7");
  // A day before the epoch would be a negative count; the id holds 0 instead, so no second minus
  // sign appears.
  EXPECT_EQ(quelt::host::make_client_id(system_clock::time_point(-std::chrono::hours(24))), prefix + "0");
  const std::string now = quelt::host::make_client_id();
  // Fatal on failure, because substr below throws when the id is shorter than the prefix.
  ASSERT_TRUE(now.starts_with(prefix));
  EXPECT_EQ(now.substr(prefix.size()).find_first_not_of("0123456789"), std::string::npos);
  // Both ids share the process id, so the numeric suffix alone must tell two calls in a row apart.
  EXPECT_NE(now, quelt::host::make_client_id());
}

TEST(ClientFrames, SubscribeEscapesTheIdAsJsonText) {
  // Compared as text, so key order and the lack of spaces count too.
  EXPECT_EQ(quelt::host::subscribe_frame("c-general"), R"({"type":"subscribe","channel_id":"c-general"})");
  // Quote, backslash and newline are escaped, the newline as a backslash and an n; the slash and
  // the non-ASCII letter pass through unchanged.
  EXPECT_EQ(quelt::host::subscribe_frame("a\"b\\c\n/й"), "{\"type\":\"subscribe\",\"channel_id\":\"a\\\"b\\\\c\\n/й\"}");
  EXPECT_EQ(quelt::host::activity_frame(true), R"({"type":"activity","watching":true})");
  EXPECT_EQ(quelt::host::activity_frame(false), R"({"type":"activity","watching":false})");
}

}  // namespace
