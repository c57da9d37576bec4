/*
 * Sends calls through a Dispatcher built from a grant table, one plugin and a handler for the
 * program's own commands, and checks the reply or the exact error text. A "plugin:name|command"
 * call has to pass the permission check before its plugin is looked up, while a command without
 * that prefix goes to the handler. The last tests cover the responders, which answer once even
 * when dropped, and the parsing of scheme request URLs.
 */
#include "dispatcher.hpp"

#include <gtest/gtest.h>

#include "fake_app.hpp"

namespace webview_shell {
namespace {

// Answers "ping" with "pong"; knows nothing else.
class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  // Receives the command without its prefix, so "plugin:echo|ping" arrives as "ping". Returning
  // false leaves the call unanswered, and the dispatcher then rejects it as not found.
  bool invoke(App&, std::string_view command, Invoke& call) override {
    if (command != "ping") return false;
    call.responder.resolve("\"pong\"");
    return true;
  }
};

Dispatcher make_dispatcher() {
  Capability capability;
  capability.allowed["plugin:echo|ping"] = Grant{{"main"}};
  // Granted though nothing implements them, so that these calls pass the permission check and fail
  // at the lookup. Without the grant the error would be "not allowed by ACL", as for
  // plugin:process|exit.
  capability.allowed["plugin:echo|missing"] = Grant{{"main"}};
  capability.allowed["plugin:other|ping"] = Grant{{"main"}};
  // "*" admits every window: the call from "anything" gets as far as "not found".
  capability.allowed["plugin:echo|ping-any"] = Grant{{"*"}};
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<EchoPlugin>());
  return Dispatcher(PermissionAuthority(std::move(capability)), std::move(plugins), [](App&, Invoke& call) {
    // An exact comparison, so "Engine_sync" and "engine_sync " with its trailing space are both
    // declined.
    if (call.request.command != "engine_sync") return false;
    call.responder.resolve(call.request.args_json);
    return true;
  });
}

struct Case {
  const char* command;
  const char* window;
  // False refuses the call whatever the grants say, even engine_sync, which needs none.
  bool local;
  bool ok;
  const char* text;
};

TEST(Dispatcher, RoutesChecksAndRefuses) {
  const Case cases[] = {
      {"engine_sync", "main", true, true, "{\"a\":1}"},
      {"engine_sync", "other", true, true, "{\"a\":1}"},  // own commands need no grant
      {"engine_sync", "main", false, false, "Command engine_sync not allowed by ACL"},
      {"Engine_sync", "main", true, false, "Command Engine_sync not found"},
      {"engine_sync ", "main", true, false, "Command engine_sync  not found"},
      {"engine", "main", true, false, "Command engine not found"},
      {"plugin:echo|ping", "main", true, true, "\"pong\""},
      {"plugin:echo|ping", "second", true, false, "Command plugin:echo|ping not allowed by ACL"},
      {"plugin:echo|ping", "main", false, false, "Command plugin:echo|ping not allowed by ACL"},
      {"plugin:process|exit", "main", true, false, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:echo|missing", "main", true, false, "Command plugin:echo|missing not found"},
      {"plugin:other|ping", "main", true, false, "Command plugin:other|ping not found"},
      {"plugin:echo|ping-any", "anything", true, false, "Command plugin:echo|ping-any not found"},
  };
  auto dispatcher = make_dispatcher();
  testing::FakeApp app;
  for (const auto& c : cases) {
    // A new Answer for each case, so that a call left unanswered can't pass on the result of the
    // one before.
    testing::Answer answer;
    dispatcher.dispatch(app, Invoke{{c.command, "{\"a\":1}", c.window}, answer.responder(c.command)}, c.local);
    ASSERT_TRUE(answer.answered) << c.command;
    EXPECT_EQ(answer.ok, c.ok) << c.command << " from " << c.window;
    EXPECT_EQ(answer.text, c.text) << c.command << " from " << c.window;
  }
}

TEST(Dispatcher, WithoutHandlerOwnCommandsAreNotFound) {
  // With no grants, plugins or handler, a local own command still ends as "not found" and not as a
  // permission error.
  Dispatcher dispatcher(PermissionAuthority(Capability{}), {}, nullptr);
  testing::FakeApp app;
  testing::Answer answer;
  dispatcher.dispatch(app, Invoke{{"app_config", "{}", "main"}, answer.responder("app_config")}, true);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Command app_config not found");
}

TEST(Responders, AnswerOnceAndRejectWhenDropped) {
  testing::Answer first;
  {
    auto responder = first.responder("slow");
    responder.resolve("1");
    // Ignored, as the call already has its answer; otherwise ok would be false and the text
    // "late".
    responder.reject("late");
  }
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.text, "1");

  testing::Answer dropped;
  { auto responder = dropped.responder("slow"); }
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.text, "Command slow ended without a reply");

  // Stays empty if the dropped responder never calls back, which the comparison with 500 would
  // catch.
  std::optional<std::uint16_t> status;
  {
    SchemeResponder responder([&](SchemeResponse response) { status = response.status; });
  }
  EXPECT_EQ(status, 500);
}

TEST(SchemeRequest, PathQueryAndHeaders) {
  SchemeRequest request{"quelt-media://localhost//abc/def?x=1&variant=thumb#frag", "GET", {{"Range", "bytes=0-"}}};
  EXPECT_EQ(request.path(), "//abc/def");
  EXPECT_EQ(request.query(), "x=1&variant=thumb");
  EXPECT_EQ(request.header("range"), "bytes=0-");
  EXPECT_EQ(request.header("host"), std::nullopt);
  EXPECT_EQ((SchemeRequest{"app://localhost", "GET", {}}).path(), "");
  // The "?" comes after "#" and so belongs to the fragment, which leaves no query.
  EXPECT_EQ((SchemeRequest{"app://localhost#a?b", "GET", {}}).query(), std::nullopt);
}

}  // namespace
}  // namespace webview_shell
