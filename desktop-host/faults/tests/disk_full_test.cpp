// The store's disk is full: a small tmpfs holds the data folder and a filler file takes the
// rest of it. Sends fail with the storage error, what was stored stays intact, and once space
// is back the same connection sends and syncs again.

#include "fault_story.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <quelt/testing/skip_outside_ci.hpp>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// A tmpfs of `size` mounted on `point` while the object lives (needs CAP_SYS_ADMIN).
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path point, const char* size) : point_(std::move(point)) {
    std::filesystem::create_directories(point_);
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", point_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) umount2(point_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return point_; }

  // Writes a filler file until the disk refuses more.
  void fill() const {
    std::ofstream filler(point_ / "filler", std::ios::binary);
    const char block[4096] = {};
    while (filler.write(block, sizeof block) && filler.flush()) {
    }
  }
  // Writes a filler file that leaves about `left` bytes free.
  void fill_leaving(std::uintmax_t left) const {
    struct statvfs disk {};
    if (statvfs(point_.c_str(), &disk) != 0) return;
    const std::uintmax_t free = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
    if (free <= left) return;
    std::ofstream filler(point_ / "filler", std::ios::binary);
    const std::string block(free - left, '\0');
    filler.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  void free_space() const { std::filesystem::remove(point_ / "filler"); }
  // Mounts the disk again read-only, or writable again; whether it could.
  bool set_read_only(bool read_only) const {
    const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    return mount(nullptr, point_.c_str(), nullptr, flags, nullptr) == 0;
  }

 private:
  std::filesystem::path point_;
  bool mounted_ = false;
  std::string error_;
};

std::string integrity_of(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return verdict;
}

class DiskFull : public quelt::host::testing::FaultStory {};

TEST_F(DiskFull, SendsFailClearlyNothingStoredIsLostAndSpaceBackMendsIt) {
  SmallDisk disk(folder_.path() / "disk", "512k");
  if (!disk.mounted()) QUELT_SKIP_OUTSIDE_CI() << "cannot mount a tmpfs here: " << disk.error();
  {
    EngineHandle engine = start_engine_thread(app_on(disk.path()));
    ASSERT_TRUE(engine_request(engine, connect()).has_value());
    ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
    const Answer<std::string> before =
        engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("before the disk filled"), {}});
    ASSERT_TRUE(before.has_value()) << before.error();

    disk.fill();
    for (int i = 0; i < 3; ++i) {
      const Answer<std::string> refused =
          engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("no room"), {}});
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), "storage error: database or disk is full");
    }
    // What arrives meanwhile cannot be stored either, and what comes after it must not hide it.
    ASSERT_EQ(server_
                  ->request("POST", "/__test/messages",
                            R"({"user_id":"u-bob","channel_id":"c-general","body":"while the disk was full"})")
                  ->status,
              201);
    // A sync cannot store the channel: it says so, and the channel waits for the next one.
    const Answer<void> synced = engine_request(engine, EngineCommand::Sync{});
    ASSERT_FALSE(synced.has_value());
    EXPECT_EQ(synced.error(), "storage error: database or disk is full");
    std::string state = *engine_request(engine, EngineCommand::State{});
    EXPECT_NE(state.find("before the disk filled"), std::string::npos);
    EXPECT_NE(state.find("Stand-up at ten"), std::string::npos);
    EXPECT_EQ(state.find("no room"), std::string::npos);

    disk.free_space();
    const Answer<std::string> after =
        engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("space is back"), {}});
    ASSERT_TRUE(after.has_value()) << after.error();
    ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
    state = *engine_request(engine, EngineCommand::State{});
    EXPECT_NE(state.find("while the disk was full"), std::string::npos);
    const std::map<std::string, int> copies = server_copies();
    EXPECT_EQ(copies.at(*before), 1);
    EXPECT_EQ(copies.at(*after), 1);
    EXPECT_EQ(state.find(R"("status":"failed")"), std::string::npos);
  }
  EXPECT_EQ(integrity_of(disk.path() / "quelt-u-alice.sqlite"), "ok");
}

std::vector<std::string> bodies_in(const std::filesystem::path& file, const char* where) {
  std::vector<std::string> bodies;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    const std::string sql = std::string("SELECT body FROM messages WHERE ") + where + " ORDER BY seq";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW)
        bodies.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return bodies;
}

// A data folder that turned read-only between runs is said to be so, not named by SQLite's
// error, and the store in it stays as it was: once the folder can be written again, the next
// Connect finds the unsent message and sends it.
TEST_F(DiskFull, AFolderThatTurnedReadOnlyIsSaidSo) {
  SmallDisk disk(folder_.path() / "disk", "2m");
  if (!disk.mounted()) QUELT_SKIP_OUTSIDE_CI() << "cannot mount a tmpfs here: " << disk.error();
  const std::filesystem::path store = disk.path() / "quelt-u-alice.sqlite";
  {
    auto app = app_on(disk.path());
    EngineHandle engine = start_engine_thread(app);
    ASSERT_TRUE(engine_request(engine, connect()).has_value());
    refuse_next_send();
    ASSERT_TRUE(
        engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("not sent yet"), {}}).has_value());
  }
  for (int i = 0; i < 500 && std::filesystem::exists(store.string() + "-wal"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(disk.set_read_only(true)) << std::strerror(errno);
  {
    EngineHandle engine = start_engine_thread(app_on(disk.path()));
    const Answer<void> connected = engine_request(engine, connect());
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error(), "data folder cannot be written: " + disk.path().string() + " (Read-only file system)");
  }
  ASSERT_TRUE(disk.set_read_only(false)) << std::strerror(errno);
  EXPECT_FALSE(std::filesystem::exists(store.string() + ".damaged"));
  EXPECT_EQ(bodies_in(store, "status <> 'sent'"), std::vector<std::string>{"not sent yet"});
  {
    EngineHandle engine = start_engine_thread(app_on(disk.path()));
    ASSERT_TRUE(engine_request(engine, connect()).has_value());
    ASSERT_TRUE(engine_request(engine, EngineCommand::Flush{}).has_value());
  }
  int on_server = 0;
  each_server_message([&](const quelt::core::JsonValue& message) {
    if (*message.find("body")->as_string() == "not sent yet") ++on_server;
  });
  EXPECT_EQ(on_server, 1);
}

// The first sync after a long absence replaces the channel's messages with the latest window,
// on a disk with a little room left: whether the write fits or not, the message that was not
// sent yet is never lost, and the channel holds either what it held or the window.
TEST_F(DiskFull, AWindowThatDoesNotFitChangesNothing) {
  for (const std::uintmax_t kib_left : {0u, 4u, 8u, 16u, 28u, 32u, 64u}) {
    SCOPED_TRACE(std::to_string(kib_left) + " KiB left");
    SetUp();
    SmallDisk disk(folder_.path() / ("disk-" + std::to_string(kib_left)), "512k");
    if (!disk.mounted()) QUELT_SKIP_OUTSIDE_CI() << "cannot mount a tmpfs here: " << disk.error();
    const std::filesystem::path store = disk.path() / "quelt-u-alice.sqlite";
    {
      auto app = app_on(disk.path());
      EngineHandle engine = start_engine_thread(app);
      ASSERT_TRUE(engine_request(engine, connect()).has_value());
      ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
      refuse_next_send();
      ASSERT_TRUE(engine_request(engine, EngineCommand::EnqueueMessage{"c-general", text_draft("not sent yet"), {}})
                      .has_value());
    }
    for (int i = 0; i < 500 && std::filesystem::exists(store.string() + "-wal"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<std::string> held = bodies_in(store, "status = 'sent'");
    ASSERT_FALSE(held.empty());
    for (int i = 0; i < 120; ++i) {
      ASSERT_EQ(server_
                    ->request("POST", "/__test/messages",
                              R"({"user_id":"u-bob","channel_id":"c-general","body":"while away )" + std::to_string(i) +
                                  R"("})")
                    ->status,
                201);
    }

    disk.fill_leaving(kib_left * 1024);
    {
      auto app = app_on(disk.path());
      EngineHandle engine = start_engine_thread(app);
      if (engine_request(engine, connect()).has_value())
        static_cast<void>(engine_request(engine, EngineCommand::Sync{}));
    }
    for (int i = 0; i < 500 && std::filesystem::exists(store.string() + "-wal"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    disk.free_space();
    EXPECT_EQ(integrity_of(store), "ok");
    EXPECT_EQ(bodies_in(store, "status <> 'sent'"), std::vector<std::string>{"not sent yet"});
    const std::vector<std::string> sent = bodies_in(store, "status = 'sent'");
    const bool window = sent.size() == 50 && sent.back() == "while away 119";
    EXPECT_TRUE(sent == held || window) << sent.size() << " sent rows";
  }
}

}  // namespace
