// The worked example of json_record.hpp: one record described once, with required, optional
// and defaulted keys, a nested record, a list and a time, read in both forms and from
// buffered content, and written back from the same description.

#include <quelt/json/json_content.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/json/json_writer.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quelt::core {
namespace {

struct Quote {
  std::string message_id;
  bool deleted = false;
  friend bool operator==(const Quote&, const Quote&) = default;
};

struct Note {
  std::string id;                      // required
  std::optional<std::string> author;   // optional: absent or null is none
  std::string text;                    // defaulted: absent is "", null refused
  std::optional<Timestamp> edited_at;  // optional and defaulted: may also be left off the array form
  std::optional<Quote> reply_to;       // a nested record
  std::vector<std::string> tags;       // a list, defaulted to empty
  friend bool operator==(const Note&, const Note&) = default;
};

}  // namespace

template <>
struct JsonRecord<Quote> {
  static constexpr std::string_view expecting = "struct Quote";
  static constexpr auto keys =
      std::tuple(required_key("message_id", &Quote::message_id), defaulted_key("deleted", &Quote::deleted));
};

template <>
struct JsonRecord<Note> {
  static constexpr std::string_view expecting = "struct Note";
  static constexpr auto keys =
      std::tuple(required_key("id", &Note::id), optional_key("author", &Note::author),
                 defaulted_key("text", &Note::text), optional_defaulted_key("edited_at", &Note::edited_at),
                 optional_defaulted_key("reply_to", &Note::reply_to), defaulted_key("tags", &Note::tags));
};

namespace {

TEST(JsonExample, ANoteReadsInBothFormsAndWritesBackFromItsKeys) {
  Note full{"n1", "u\"1", "hi\n", Timestamp{2024, 1, 5, 10, 0, 0, 500000000}, Quote{"m0", true}, {"a", "b"}};
  constexpr std::string_view full_text =
      R"({"id":"n1","author":"u\"1","text":"hi\n","edited_at":"2024-01-05T10:00:00.500Z",)"
      R"("reply_to":{"message_id":"m0","deleted":true},"tags":["a","b"]})";
  std::string written;
  write_json(written, full);
  EXPECT_EQ(written, full_text);
  auto read_back = read_json_text<Note>(written);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(*read_back, full);

  Note bare{"n2", std::nullopt, "", std::nullopt, std::nullopt, {}};
  written.clear();
  write_json(written, std::vector<Note>{bare});
  EXPECT_EQ(written, R"([{"id":"n2","author":null,"text":"","edited_at":null,"reply_to":null,"tags":[]}])");

  // What a text reads as: the note, or the error's text form.
  struct Case {
    std::string_view text;
    std::optional<Note> note;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"id":"n2","author":null})", bare, ""},
      {R"(["n2",null])", bare, ""},
      {R"(["n1","u\"1","hi\n","2024-01-05T12:00:00.5+02:00",["m0",true],["a","b"]])", full, ""},
      {R"({"id":"n2"})", bare, ""},
      {R"({"author":null})", std::nullopt, "missing field `id` at line 1 column 15"},
      {R"({"id":"n2","author":null,"text":null})", std::nullopt,
       "invalid type: null, expected a string at line 1 column 36"},
      {R"(["n2"])", std::nullopt, "invalid length 1, expected struct Note with 6 elements at line 1 column 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const Result<Note, JsonError>& read : {read_json_text<Note>(c.text), read_json_bytes<Note>(c.text)}) {
      if (c.note) {
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(*read, *c.note);
      } else {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text(), c.error);
      }
    }
  }

  // A framed value is buffered first and read from the buffer, without positions.
  JsonTextSource source(full_text);
  auto content = buffer_json_content(source);
  ASSERT_TRUE(content);
  auto framed = read_json_from_content<Note>(*content);
  ASSERT_TRUE(framed);
  EXPECT_EQ(*framed, full);
}

}  // namespace
}  // namespace quelt::core
