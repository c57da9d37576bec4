/*
 * Checks reading a channel list and writing a single channel. A list is all or nothing: one bad
 * element fails the read, and no channels come back. The first test compares error text with its
 * position and the second just the message, so a refused case can't move between their tables
 * unchanged.
 */
#include "read_outcome.hpp"

#include <quelt/records/channel.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

struct ListCase {
  std::string_view input;
  std::string_view error;  // text form, position included; empty: reads as `expected`
  std::vector<Channel> expected{};
};

TEST(ChannelList, ReadsChannelsInOrderOrFailsWhole) {
  // Order and duplicates are kept, as the two d1 entries show, and object and array forms may mix
  // in one list. The missing kind is reported at column 42, the object's closing brace, and the
  // stray x at its own column, 4.
  const std::vector<ListCase> cases = {
      {"[]", "", {}},
      {R"([{"id":"c1","workspace_id":"w","name":"general","kind":"public","topic":"x","members":[1,2],"meta":{}}])",
       "",
       {{"c1", "w", "general", "public"}}},
      {R"([{"id":"d1","workspace_id":"","name":"","kind":"dm"},["c1","w","n","thread"],{"id":"d1","workspace_id":"","name":"","kind":"dm"}])",
       "",
       {{"d1", "", "", "dm"}, {"c1", "w", "n", "thread"}, {"d1", "", "", "dm"}}},
      {" [] \n", "", {}},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
      {"[] x", "trailing characters at line 1 column 4"},
      {R"([{"id":"c1","workspace_id":"w","name":"n"}])", "missing field `kind` at line 1 column 42"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = parse_channel_list(c.input);
    EXPECT_EQ(error_text(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(ChannelList, RefusesBadChannels) {
  const std::vector<ListCase> cases = {
      {R"([{"id":"c1","workspace_id":"w","name":"n","kind":null}])", "invalid type: null, expected a string"},
      {R"([{"workspace_id":"w"}])", "missing field `id`"},
      {R"([{"id":"c1","id":"c1","workspace_id":"w","name":"n","kind":"k"}])", "duplicate field `id`"},
      {R"([["c1","w","n"]])", "invalid length 3, expected struct Channel with 4 elements"},
      {R"([["c1","w","n","k","x"]])", "trailing characters"},
      {R"([["c1","w","n","k",]])", "trailing comma"},
      {R"([{"id":"c1","workspace_id":"w","name":"n","kind":"k"},"c2"])",
       R"(invalid type: string "c2", expected struct Channel)"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(error_message(parse_channel_list(c.input)), c.error);
  }
}

TEST(Channel, WritesFourStrings) {
  std::string out;
  serialize_channel(out, {"d1", "", "", "dm"});
  EXPECT_EQ(out, R"({"id":"d1","workspace_id":"","name":"","kind":"dm"})");
  out.clear();
  // A quote, a backslash, a newline and the byte 0x7f must survive writing and reading.
  serialize_channel(out, {"c\"1", "w\\", "Общий\n", "\x7f"});
  // parse_channel_list refuses a bare object, hence the brackets around the written channel.
  auto read = parse_channel_list("[" + out + "]");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at(0), (Channel{"c\"1", "w\\", "Общий\n", "\x7f"}));
}

}  // namespace
}  // namespace quelt::core::testing
