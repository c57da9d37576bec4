/*
 * Checks how a message frame becomes a notification's title, body and click target, and how a
 * target is written as JSON. Both tests run tables of cases, and the frames pass through the real
 * JSON parser, so missing members and members of the wrong type are covered as they would arrive.
 */
#include <quelt/host/deep_link_target.hpp>
#include <quelt/host/incoming_notification.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelt::host {
namespace {

// The members are pasted behind the type member, so they must begin with a comma or be empty:
// ,"kind":"mention" gives {"type":"notification","kind":"mention"}.
core::JsonValue frame(std::string_view members) {
  auto value = core::parse_json_value(R"({"type":"notification")" + std::string(members) + "}");
  EXPECT_TRUE(value) << members;
  return value ? *value : core::JsonValue();
}

TEST(IncomingNotification, TitleBodyAndTarget) {
  const DeepLinkTarget c1{"c1", std::nullopt, std::nullopt};
  struct Case {
    std::string members;
    IncomingNotification expected;
  };
  const std::vector<Case> cases = {
      {R"(,"kind":"mention","author_username":"bot","body":"hi","channel_id":"c1")", {"\u2068@bot\u2069 упомянул вас", "hi", c1}},
      {R"(,"kind":"role_mention","author_username":"bot","body":"hi")", {"\u2068@bot\u2069 упомянул вашу роль", "hi", {}}},
      {R"(,"kind":"thread_reply","author_username":"bot","body":"hi")", {"\u2068@bot\u2069 ответил в треде", "hi", {}}},
      {R"(,"kind":"Mention","author_username":"bot")", {"\u2068@bot\u2069", "", {}}},
      {R"(,"kind":"reaction","author_username":"bot")", {"\u2068@bot\u2069", "", {}}},
      {R"(,"kind":7,"author_username":"bot")", {"\u2068@bot\u2069", "", {}}},
      {R"(,"author_username":"bot")", {"\u2068@bot\u2069", "", {}}},
      {R"(,"kind":"mention")", {"@Quelt упомянул вас", "", {}}},
      {R"(,"kind":"mention","author_username":5,"body":null)", {"@Quelt упомянул вас", "", {}}},
      // A name cannot reorder the fixed text: its own direction controls, which could end the
      // isolate early or leave an override open past it, are taken out.
      {R"(,"kind":"mention","author_username":"\u202Eevil")", {"\u2068@evil\u2069 упомянул вас", "", {}}},
      {R"(,"kind":"mention","author_username":"eve\u2069\u202E")", {"\u2068@eve\u2069 упомянул вас", "", {}}},
      {R"(,"kind":"mention","author_username":"a\u061Cb\u200Ec\u200Fd\u202Ae\u202Bf\u202Cg\u202Dh")",
       {"\u2068@abcdefgh\u2069 упомянул вас", "", {}}},
      {R"(,"kind":"mention","author_username":"\u2066\u2067\u2068x\u2069")", {"\u2068@x\u2069 упомянул вас", "", {}}},
      {R"(,"kind":"mention","author_username":"\u05d0\u05d1 Ann")", {"\u2068@\u05d0\u05d1 Ann\u2069 упомянул вас", "", {}}},
      {R"(,"author_username":"","body":"<b>x</b>")", {"\u2068@\u2069", "<b>x</b>", {}}},
      // Targets: a text channel id is enough; the other ids are taken when they are texts.
      {R"(,"channel_id":7,"message_id":"m1","id":"n1")", {"@Quelt", "", {}}},
      {R"(,"channel_id":"","message_id":"m1","id":"n1")", {"@Quelt", "", DeepLinkTarget{"", "m1", "n1"}}},
      {R"(,"channel_id":"c1","message_id":1,"id":{"x":"n1"})", {"@Quelt", "", c1}},
      {R"(,"channel_id":"c1","message_id":"m1")", {"@Quelt", "", DeepLinkTarget{"c1", "m1", std::nullopt}}},
  };
  for (const Case& c : cases) {
    // Names the failing case by its members, since the cases share one comparison.
    SCOPED_TRACE(c.members);
    EXPECT_EQ(incoming_notification(frame(c.members)), c.expected);
  }
}

// An absent id is written as null and an empty one as "", so the page can tell them apart. The
// last case shows that a quote and a newline inside an id are escaped.
TEST(DeepLinkTarget, WritesEveryKeyInOrder) {
  const std::vector<std::pair<DeepLinkTarget, std::string_view>> cases = {
      {{"c1", "m1", "n1"}, R"({"channel_id":"c1","message_id":"m1","notification_id":"n1"})"},
      {{"c1", std::nullopt, std::nullopt}, R"({"channel_id":"c1","message_id":null,"notification_id":null})"},
      {{"", "", std::nullopt}, R"({"channel_id":"","message_id":"","notification_id":null})"},
      {{"a\"b", std::nullopt, "\n"}, R"({"channel_id":"a\"b","message_id":null,"notification_id":"\n"})"},
  };
  for (const auto& [target, json] : cases) EXPECT_EQ(deep_link_target_to_json(target), json);
}

}  // namespace
}  // namespace quelt::host
