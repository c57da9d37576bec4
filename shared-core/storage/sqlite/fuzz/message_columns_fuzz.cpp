// A stored message row whose texts another program or an older version could have left: the
// status, the three times, reply_to, forwarded_from and attachments come from the input (split
// at NUL bytes, a missing part stored as NULL; attachments as '[]'). The store reads a row of
// UTF-8 texts leniently, never losing it, and what it read stores and reads back the same.
#include <quelt/json/utf8.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quelt::core;

struct Fixture {
  testing::ManualScheduler scheduler;
  std::unique_ptr<SqliteStore> store;
  sqlite3* raw = nullptr;
  sqlite3_stmt* insert = nullptr;

  Fixture() {
    auto folder = std::filesystem::temp_directory_path() / ("quelt-columns-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "store.sqlite").string();
    auto opened = SqliteStore::open(path);
    if (!opened) std::abort();
    store = std::move(*opened);
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) std::abort();
    const char* sql =
        "INSERT INTO messages (channel_id, client_msg_id, id, author_id, seq, body, status, created_at, edited_at, "
        "deleted_at, reply_to, forwarded_from, attachments, sticker_id, rowid_order) "
        "VALUES ('c', 'k', 'm', 'u', 1, 'b', ?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, 1)";
    if (sqlite3_prepare_v2(raw, sql, -1, &insert, nullptr) != SQLITE_OK) std::abort();
  }
};

template <typename T>
T ran(testing::ManualScheduler& scheduler, Task<T> task) {
  auto value = testing::run_task(scheduler, std::move(task));
  if (!value) std::abort();
  return std::move(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::optional<std::string_view>> parts;
  for (int i = 0; i < 7; ++i) {
    if (rest.empty()) {
      parts.emplace_back();
      continue;
    }
    std::string_view part = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    parts.emplace_back(part);
  }
  if (sqlite3_exec(fixture.raw, "DELETE FROM messages", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_reset(fixture.insert);
  for (int i = 0; i < 7; ++i) {
    std::optional<std::string_view> part = parts[static_cast<std::size_t>(i)];
    if (i == 6 && !part) part = "[]";
    if (i == 0 && !part) part = "sent";
    if (part) {
      sqlite3_bind_text(fixture.insert, i + 1, part->data(), static_cast<int>(part->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(fixture.insert, i + 1);
    }
  }
  if (sqlite3_step(fixture.insert) != SQLITE_DONE) std::abort();

  auto read = ran(fixture.scheduler, fixture.store->load_messages("c"));
  // A text that is not UTF-8 fails the read (no record holds one); any other is read.
  const bool texts = std::all_of(parts.begin(), parts.end(), [](auto part) { return !part || is_utf8(*part); });
  if (!texts) return 0;
  if (!read || read->size() != 1) std::abort();
  const Message message = read->front();
  if (!ran(fixture.scheduler, fixture.store->upsert_message(message))) std::abort();
  auto again = ran(fixture.scheduler, fixture.store->load_messages("c"));
  if (!again || again->size() != 1 || !(again->front() == message)) std::abort();
  return 0;
}
