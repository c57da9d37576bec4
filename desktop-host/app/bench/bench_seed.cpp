#include "bench_seed.hpp"

#include <nlohmann/json.hpp>

namespace quelt::host::bench {
namespace {

core::Result<void, std::string> control(const core::testing::FakeServerProcess& server, std::string_view path,
                                        const std::string& body) {
  auto reply = server.request("POST", path, body);
  if (!reply) return core::unexpected(std::string(path) + ": " + reply.error());
  if (reply->status >= 300) return core::unexpected(std::string(path) + ": " + reply->body);
  return {};
}

std::string bench_seed(int messages) {
  using nlohmann::json;
  json list = json::array();
  for (int i = 1; i <= messages; ++i) {
    list.push_back({{"id", "m-bench-" + std::to_string(i)},
                    {"channel_id", bench_channel},
                    {"author_id", i % 3 == 0 ? bench_user : bench_poster},
                    {"body", "Stored message " + std::to_string(i) + " about the release plan and the next meeting."}});
  }
  const json seed = {
      {"users",
       {{{"id", bench_user},
         {"email", bench_email},
         {"username", "alice"},
         {"password", bench_password},
         {"first_name", "Alice"},
         {"last_name", "Adams"}},
        {{"id", bench_poster},
         {"email", "bob@example.test"},
         {"username", "bob"},
         {"password", "bob-password"},
         {"first_name", "Bob"},
         {"last_name", "Brown"}}}},
      {"workspaces",
       {{{"id", "w-bench"},
         {"name", "Bench"},
         {"slug", "bench"},
         {"color", "#4f7cff"},
         {"owner", bench_user},
         {"members", {bench_poster}}}}},
      {"channels",
       {{{"id", bench_channel}, {"workspace_id", "w-bench"}, {"name", "general"}, {"kind", "standard"}},
        {{"id", "c-random"}, {"workspace_id", "w-bench"}, {"name", "random"}, {"kind", "standard"}}}},
      {"messages", list},
      {"reads", {{{"user_id", bench_user}, {"channel_id", bench_channel}, {"last_read_seq", messages}}}}};
  return seed.dump();
}

}  // namespace

core::Result<void, std::string> seed_bench_account(const core::testing::FakeServerProcess& server, int messages) {
  if (auto reset = control(server, "/__test/reset", R"({"seed":"empty"})"); !reset) return reset;
  return control(server, "/__test/seed", bench_seed(messages));
}

core::Result<void, std::string> seed_demo(const core::testing::FakeServerProcess& server) {
  return control(server, "/__test/reset", R"({"seed":"demo"})");
}

}  // namespace quelt::host::bench
