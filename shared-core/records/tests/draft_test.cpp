/*
 * Checks reading a draft from JSON text: accepted forms, refusals, error positions and the nesting
 * limit. Accepted cases compare the whole record, so fields that the input leaves out are checked
 * against their defaults too.
 */
#include "read_outcome.hpp"

#include <quelt/records/draft.hpp>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

// Leaves the other fields at their defaults, which is what a draft with nothing but a body must
// read as.
Draft with_body(std::string body) {
  Draft draft;
  draft.body = std::move(body);
  return draft;
}

struct ReadCase {
  std::string_view input;
  std::string_view error;  // empty: reads as `expected`
  Draft expected{};
};

TEST(Draft, ReadsWhatTheFrontEndSends) {
  Draft sticker = with_body("");
  sticker.sticker_id = "st1";
  Draft reply = with_body("yes");
  // The input has no deleted key; false is what the reader fills in.
  reply.reply_to = ReplyPreview{"m1", "u1", "question?", false};
  reply.attachment_ids = {"a1", "a2"};
  Draft forward = with_body("");
  forward.forwarded_from = ForwardOrigin{"m9", "u2", "Борис", std::nullopt};

  // Array values go by position, with body first, attachment_ids fourth and sticker_id fifth. An
  // empty array fails at length 0 because body is required. attachment_ids may be left out but not
  // null, unlike reply_to, forwarded_from and sticker_id.
  const std::vector<ReadCase> cases = {
      {R"({"body":"hi"})", "", with_body("hi")},
      {R"({"body":"","sticker_id":"st1"})", "", sticker},
      {R"({"body":"yes","reply_to":{"message_id":"m1","author_id":"u1","excerpt":"question?"},"attachment_ids":["a1","a2"]})",
       "", reply},
      {R"({"forwarded_from":{"message_id":"m9","author_id":"u2","author_name":"Борис"},"body":""})", "", forward},
      {R"({"body":"hi","reply_to":null,"forwarded_from":null,"sticker_id":null,"attachment_ids":[]})", "",
       with_body("hi")},
      {R"(["hi"])", "", with_body("hi")},
      {R"(["",null,null,[],"st1"])", "", sticker},
      {R"({"body":"hi","attachment_ids":null})", "invalid type: null, expected a sequence"},
      {R"({"body":"hi","attachment_ids":"a1"})", R"(invalid type: string "a1", expected a sequence)"},
      {R"({"body":"hi","attachment_ids":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"body":"hi","sticker_id":7})", "invalid type: integer `7`, expected a string"},
      {R"({"body":null})", "invalid type: null, expected a string"},
      {R"({"sticker_id":"st1","reply_to":null})", "missing field `body`"},
      {R"({"body":"","sticker_id":"s","sticker_id":"s"})", "duplicate field `sticker_id`"},
      {R"({"body":"","reply_to":{}})", "missing field `message_id`"},
      {R"({"body":"","forwarded_from":{"author_id":"u"}})", "missing field `author_name`"},
      {R"([])", "invalid length 0, expected struct Draft with 5 elements"},
      {R"(["",null,null,[],null,1])", "trailing characters"},
      {R"(["",])", "trailing comma"},
      {R"(null)", "invalid type: null, expected struct Draft"},
      {R"({"body":"hi"} {})", "trailing characters"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = deserialize_draft(c.input);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(Draft, ErrorTextCarriesThePosition) {
  EXPECT_EQ(error_text(deserialize_draft("{\n  \"reply_to\": null\n}")), "missing field `body` at line 3 column 1");
  // A value of the wrong type is reported at its last character: null ends at column 4.
  EXPECT_EQ(error_text(deserialize_draft("null")), "invalid type: null, expected struct Draft at line 1 column 4");
}

TEST(Draft, NestingBeyondTheLimitIsRefused) {
  auto nested = [](int levels) {
    std::string text = R"({"body":"","x":)";
    // The object itself is one level, so levels - 1 arrays make up the rest: 127 gives 126 arrays
    // and passes, 128 gives 127 and is refused. They sit under the unknown key x, so skipped
    // values count toward the depth too.
    text.append(static_cast<std::size_t>(levels - 1), '[');
    text.append(static_cast<std::size_t>(levels - 1), ']');
    return text + "}";
  };
  EXPECT_EQ(error_message(deserialize_draft(nested(127))), "");
  EXPECT_EQ(error_message(deserialize_draft(nested(128))), "recursion limit exceeded");
}

}  // namespace
}  // namespace quelt::core::testing
