// A store file damaged between runs: the next Connect sets the file aside under a name that
// says so, carries over the unsent messages that still read, starts a fresh store and syncs it
// from the server; nothing crashes and the program is usable at once.

#include "fault_story.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using quelt::host::Answer;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::start_engine_thread;
using quelt::host::testing::text_draft;

constexpr std::uintmax_t page_size = 4096;

std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The first page of the table or index `name`.
std::uintmax_t root_page(const std::filesystem::path& path, const char* name) {
  sqlite3* db = nullptr;
  std::uintmax_t page = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &query, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_text(query, 1, name, -1, SQLITE_STATIC) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW) {
      page = static_cast<std::uintmax_t>(sqlite3_column_int64(query, 0));
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return page;
}

void overwrite(const std::filesystem::path& path, std::uintmax_t from, std::uintmax_t count, char with) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(from));
  file << std::string(count, with);
}

class DamagedStore : public quelt::host::testing::FaultStory {
 protected:
  std::filesystem::path store_file() const { return folder_.path() / "quelt-u-alice.sqlite"; }

  // A store written by a real run that has ended: #general synced, one message sent and one
  // the server refused, which waits for the next run. The run's end closes the store, which
  // folds its write-ahead log back into the file.
  void fill_store() {
    auto app = app_on(folder_.path());
    {
      EngineHandle engine = start_engine_thread(app);
      ASSERT_TRUE(engine_request(engine, connect()).has_value());
      ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
      ASSERT_TRUE(engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("sent before"), {}})
                      .has_value());
      refuse_next_send();
      ASSERT_TRUE(engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("not sent yet"), {}})
                      .has_value());
    }
    for (int i = 0; i < 500 && app.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(app.use_count(), 1) << "the engine thread did not end";
    ASSERT_FALSE(std::filesystem::exists(store_file().string() + "-wal"));
    ASSERT_EQ(bytes_of(store_file()).find("not sent yet") == std::string::npos, false);
  }
};

struct Damage {
  const char* name;
  void (*apply)(const std::filesystem::path& path);
  bool unsent_readable;  // whether the refused message still reads from the damaged file
};

const Damage damages[] = {
    {"not a database",
     [](const std::filesystem::path& path) {
       std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
     },
     false},
    {"junk after the header",
     [](const std::filesystem::path& path) { overwrite(path, 100, std::filesystem::file_size(path) - 100, '\x5A'); },
     false},
    {"truncated inside the header", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 60); },
     false},
    {"truncated after the first page",
     [](const std::filesystem::path& path) { std::filesystem::resize_file(path, page_size); }, false},
    {"the messages' scrambled page",
     [](const std::filesystem::path& path) {
       overwrite(path, (root_page(path, "messages") - 1) * page_size, page_size, '\xA5');
     },
     false},
    // The table reads without its index, so the refused message is carried over.
    {"the order index's scrambled page",
     [](const std::filesystem::path& path) {
       overwrite(path, (root_page(path, "messages_in_order") - 1) * page_size, page_size, '\xA5');
     },
     true},
};

TEST_F(DamagedStore, ConnectSetsTheFileAsideCarriesOverWhatStillReadsAndStartsAfresh) {
  int set_aside = 0;
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    SetUp();  // the server as it was: every case refuses its own send
    std::filesystem::remove(store_file());
    fill_store();
    damage.apply(store_file());
    const std::string damaged = bytes_of(store_file());

    auto app = app_on(folder_.path());
    EngineHandle engine = start_engine_thread(app);
    const Answer<void> connected = engine_request(engine, connect());
    ASSERT_TRUE(connected.has_value()) << connected.error();
    ++set_aside;
    const std::filesystem::path aside =
        store_file().string() + (set_aside == 1 ? ".damaged" : ".damaged-" + std::to_string(set_aside));
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(bytes_of(aside), damaged) << "kept as it was";
    // The page hears where the damaged store lies and what was carried over, before the answer.
    EXPECT_EQ(app->payloads("engine://store_set_aside"),
              std::vector<std::string>{R"({"set_aside":")" + aside.string() + R"(","carried_over":)" +
                                       (damage.unsent_readable ? "1" : "0") + "}"});

    ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
    ASSERT_TRUE(engine_request(engine, EngineCommand::Flush{}).has_value());
    const std::string state = *engine_request(engine, EngineCommand::State{});
    EXPECT_NE(state.find("sent before"), std::string::npos) << "synced afresh from the server";
    EXPECT_EQ(state.find("not sent yet") != std::string::npos, damage.unsent_readable);
    int on_server = 0;
    each_server_message([&](const quelt::core::JsonValue& message) {
      if (*message.find("body")->as_string() == "not sent yet") ++on_server;
    });
    EXPECT_EQ(on_server, damage.unsent_readable ? 1 : 0);
    const Answer<std::string> sent =
        engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("after the damage"), {}});
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(server_copies().at(*sent), 1);
  }
}

}  // namespace
