/*
 * Runs parse_link_response over a table of bodies, where each row expects either a url or an error
 * whose whole text, position included, has to match. An object and a one-element array both read,
 * unknown members are skipped, and a repeated or wrongly cased "url" is an error.
 */
#include <quelt/host/link_response.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::host {
namespace {

struct Case {
  std::string_view body;
  std::string_view error;  // the error's text form; empty: reads as `url`
  std::string_view url{};
};

TEST(LinkResponse, ReadsTheReplyBody) {
  const std::vector<Case> cases = {
      {R"({"url":"/files/a1?sig=x"})", "", "/files/a1?sig=x"},
      {R"({"expires":{"at":[1,2]},"url":"","more":[{}]})", "", ""},
      {R"(["/f"])", "", "/f"},
      {"{\"url\":\"/f\"} \r\n\t", "", "/f"},
      {"{}", "missing field `url` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct LinkResponse with 1 element at line 1 column 2"},
      {"null", "invalid type: null, expected struct LinkResponse at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {R"({"url":null})", "invalid type: null, expected a string at line 1 column 11"},
      {R"({"url":"/a","url":"/a"})", "duplicate field `url` at line 1 column 18"},
      {R"({"URL":"/a"})", "missing field `url` at line 1 column 12"},
      {R"(["/a","/b"])", "trailing characters at line 1 column 7"},
      {R"(["/a",])", "trailing comma at line 1 column 7"},
      {R"({"url":"/a"}x)", "trailing characters at line 1 column 13"},
      {"{\"url\":\"/\xff\"}", "invalid unicode code point at line 1 column 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto read = parse_link_response(c.body);
    // A successful read compares as empty text, so this one check reports both an unexpected
    // failure and an unexpected success.
    EXPECT_EQ(read ? std::string() : read.error().text(), c.error);
    // EXPECT_EQ does not stop the loop, so read is tested again before it is dereferenced.
    if (read && c.error.empty()) {
      EXPECT_EQ(read->url, c.url);
    }
  }
}

}  // namespace
}  // namespace quelt::host
