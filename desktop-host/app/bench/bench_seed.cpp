/*
 * Puts the fake server into a known state and copies that state into a local SQLite store. Both
 * seeding functions go through one POST helper that turns a transport failure or an error status
 * into a message naming the path. The store is filled from the server's own answers, page by page,
 * so it holds the server's sequence numbers and not made-up ones. The server therefore has to be
 * seeded first, with the same message count that the filling is given.
 */
#include "bench_seed.hpp"

#include <nlohmann/json.hpp>
#include <quelt/engine/message_from_server.hpp>
#include <quelt/records/server_message.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>

#include <algorithm>
#include <vector>

namespace quelt::host::bench {
namespace {

core::Result<void, std::string> control(const core::testing::FakeServerProcess& server, std::string_view path,
                                        const std::string& body) {
  auto reply = server.request("POST", path, body);
  if (!reply) return core::unexpected(std::string(path) + ": " + reply.error());
  if (reply->status >= 300) return core::unexpected(std::string(path) + ": " + reply->body);
  return {};
}

// Authors follow from the message number: with 7 messages, 3 and 6 are the bench user's and 1, 2,
// 4, 5 and 7 the poster's. The read position is the message count, which relies on the server
// numbering the channel from 1.
std::string bench_seed(int messages) {
  using nlohmann::json;
  // An explicit array, so that no messages still gives [] and not null.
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

core::Result<void, std::string> fill_bench_store(const core::testing::FakeServerProcess& server, const std::string& token,
                                                 const std::filesystem::path& path, int messages) {
  core::testing::ManualScheduler scheduler;
  auto store = core::SqliteStore::open(path.string());
  if (!store) return core::unexpected("open the store: " + store.error().text());
  // True needs both a finished task and a successful result.
  auto ran = [&](core::Task<core::Result<void>> task) {
    auto done = core::testing::run_task(scheduler, std::move(task));
    return done && *done;
  };
  if (!ran((*store)->upsert_channel({bench_channel, "w-bench", bench_channel_name, "standard"})))
    return core::unexpected(std::string("store the channel"));
  // `after` is the highest sequence number stored so far. With 2500 messages numbered from 1 and
  // full pages, the requests ask after 0, 1000 and 2000; with none, no request is made.
  for (std::int64_t after = 0; after < messages;) {
    auto page = server.request(
        "GET", "/workspaces/w-bench/channels/c-general/messages?limit=1000&after_seq=" + std::to_string(after), {},
        token);
    if (!page) return core::unexpected(page.error());
    auto read = core::parse_server_messages(page->body);
    // An empty page before the count is reached is an error, because the same request would
    // otherwise repeat without end.
    if (!read || read->empty()) return core::unexpected("read the server's messages after " + std::to_string(after));
    std::vector<core::Message> batch;
    for (core::ServerMessage& message : *read) {
      // The number is read before the message is moved from in the next statement.
      after = std::max(after, message.seq);
      batch.push_back(core::message_from_server(std::move(message)));
    }
    if (!ran((*store)->upsert_messages(batch))) return core::unexpected(std::string("store a page"));
  }
  if (!ran((*store)->set_last_seq(bench_channel, messages)) || !ran((*store)->set_last_read(bench_channel, messages)))
    return core::unexpected(std::string("store the positions"));
  return {};
}

}  // namespace quelt::host::bench
