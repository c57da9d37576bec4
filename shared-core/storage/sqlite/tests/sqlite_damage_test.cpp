// A store that does not open cleanly: only a damaged file is set aside, and from it every
// unsent message that still reads is carried over.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/result_runner.hpp>
#include <quelt/testing/temporary_folder.hpp>

namespace quelt::core::testing {
namespace {

// Has to equal the page size of the files the store creates: the tests divide byte offsets by it
// to find a page and overwrite exactly that one, and FailingReads lets reads below it through.
constexpr std::size_t page_size = 4096;

// Sees the main database file alone, not a write-ahead log beside it, so the tests call it once
// the store is closed. A file that cannot be opened reads as an empty string.
std::string bytes_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// An unsent message gets seq 0 and no server id, whatever `seq` is passed; a sent one keeps its
// seq.
Message sample(std::string client_msg_id, std::string body, bool sent, std::int64_t seq) {
  Message message;
  message.channel_id = "c1";
  message.author_id = "u1";
  message.client_msg_id = std::move(client_msg_id);
  message.body = std::move(body);
  message.seq = sent ? seq : 0;
  message.status = sent ? MessageStatus::sent : MessageStatus::sending;
  // Built from the field, not from the parameter, which has been moved from by now.
  if (sent) message.id = "srv-" + message.client_msg_id;
  return message;
}

// A default VFS around the system's whose reads of a main database file past its first page
// fail with an I/O error while `failing` is set: the file opens, and any check of it cannot run.
// Writes of any file that carry the bytes `full_at` fail as on a full disk.
class FailingReads {
 public:
  // Starts from a copy of the default VFS, so that opening is the one call replaced here, and
  // registers the copy as the default: the store under test names no VFS and still gets this one.
  // Only files opened while the object lives pass through it.
  FailingReads() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "failing-reads";
    // SQLite allocates this many bytes for each open file: the wrapper first, then the room the
    // real VFS needs for its own file object.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &FailingReads::open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  // SQLite keeps the address of `vfs_`, and `pAppData` the address of this object, so neither may
  // move.
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;
  // Puts the system's VFS back as the default. Files opened through this one point at their owner,
  // so a store must be closed before this runs; the tests declare the store after the VFS in the
  // same block, which destroys it first.
  ~FailingReads() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }

  // Set from the start, so a test that wants reads to work clears it before opening the store.
  bool failing = true;
  // Empty means no write fails. The bytes must lie within a single write to be noticed.
  std::string full_at;

 private:
  // What SQLite sees as its file handle. `base` has to stay the first member, because the handle
  // SQLite passes back is cast to this type. Each file carries its own method table.
  struct File {
    sqlite3_file base;
    sqlite3_io_methods methods;
    FailingReads* owner;
    bool main_db;
    // The real file object lies directly behind this struct, in the extra bytes that `szOsFile`
    // asked for.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };

  static File* of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* opened, int flags, int* out_flags) {
    auto* self = static_cast<FailingReads*>(vfs->pAppData);
    File* file = of(opened);
    file->owner = self;
    // Tells the database itself from its log, journals and temporary files, whose reads go on
    // working.
    file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = self->real_->xOpen(self->real_, name, file->real(), flags, out_flags);
    // Null methods tell SQLite that there is nothing to close, so a failed open must not leave the
    // wrapper's table in place.
    if (rc != SQLITE_OK || !file->real()->pMethods) {
      file->base.pMethods = nullptr;
      return rc;
    }
    // The copied entries expect the real file object, not the wrapper, so those SQLite may call
    // are replaced below by ones that pass `real()` on. The lambdas capture nothing, as they must
    // become plain function pointers; they find their state through the file handle.
    file->methods = *file->real()->pMethods;
    file->methods.xClose = [](sqlite3_file* f) { return of(f)->real()->pMethods->xClose(of(f)->real()); };
    file->methods.xRead = [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
      File* me = of(f);
      // The first page holds the header, which must read for the open to get anywhere. An offset
      // of 0 passes; page two starts at 4096 and fails.
      if (me->main_db && me->owner->failing && offset >= static_cast<sqlite3_int64>(page_size)) {
        return SQLITE_IOERR_READ;
      }
      return me->real()->pMethods->xRead(me->real(), buffer, amount, offset);
    };
    file->methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      const std::string& full_at = of(f)->owner->full_at;
      // An empty string is found in any text, so without the first test every write would fail.
      if (!full_at.empty() &&
          std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(n)).find(full_at) !=
              std::string_view::npos) {
        return SQLITE_FULL;
      }
      return of(f)->real()->pMethods->xWrite(of(f)->real(), b, n, o);
    };
    file->methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      return of(f)->real()->pMethods->xTruncate(of(f)->real(), size);
    };
    file->methods.xSync = [](sqlite3_file* f, int sync) { return of(f)->real()->pMethods->xSync(of(f)->real(), sync); };
    file->methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return of(f)->real()->pMethods->xFileSize(of(f)->real(), size);
    };
    file->methods.xLock = [](sqlite3_file* f, int level) {
      return of(f)->real()->pMethods->xLock(of(f)->real(), level);
    };
    file->methods.xUnlock = [](sqlite3_file* f, int level) {
      return of(f)->real()->pMethods->xUnlock(of(f)->real(), level);
    };
    file->methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), out);
    };
    file->methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg);
    };
    file->methods.xSectorSize = [](sqlite3_file* f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); };
    file->methods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real());
    };
    // Write-ahead logging keeps its index in shared memory, so the four calls for it are forwarded
    // as well.
    file->methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
      return of(f)->real()->pMethods->xShmMap(of(f)->real(), region, size, extend, out);
    };
    file->methods.xShmLock = [](sqlite3_file* f, int offset, int n, int lock) {
      return of(f)->real()->pMethods->xShmLock(of(f)->real(), offset, n, lock);
    };
    file->methods.xShmBarrier = [](sqlite3_file* f) { of(f)->real()->pMethods->xShmBarrier(of(f)->real()); };
    file->methods.xShmUnmap = [](sqlite3_file* f, int remove) {
      return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), remove);
    };
    // No memory-mapped reads: every read goes through xRead.
    file->methods.iVersion = 2;
    // The table lives inside the file object, so it lasts as long as SQLite has the file open.
    file->base.pMethods = &file->methods;
    return SQLITE_OK;
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
};

// A store of 100 sent messages, several pages of them, and one unsent message.
void write_history_and_unsent(const std::string& path, ResultRunner& run) {
  auto store = SqliteStore::open(path);
  ASSERT_TRUE(store) << store.error().text();
  for (int i = 0; i < 100; ++i) {
    // The bodies are 205 bytes each, 20,500 in all, so they cannot fit in fewer than six pages of
    // 4096.
    run.ok((*store)->upsert_message(sample("k" + std::to_string(i), "sent " + std::string(200, 'b'), true, i + 1)));
  }
  run.ok((*store)->upsert_message(sample("unsent", "not sent yet", false, 0)));
}

// A check that cannot run says nothing of the file: the store stays where it is, whole, and
// the next start opens it.
TEST(SqliteDamage, ACheckThatCannotReadTheFileFailsAndLeavesItWhereItIs) {
  TemporaryFolder folder;
  const std::string path = folder.file("quelt-u1.sqlite");
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  write_history_and_unsent(path, run);
  const std::string before = bytes_of(path);
  // With a single page no read would reach the failing range, and the test would prove nothing.
  ASSERT_GT(before.size(), 2 * page_size);
  {
    FailingReads vfs;
    auto opened = SqliteStore::open_setting_damage_aside(path);
    ASSERT_FALSE(opened) << "opened, set aside: " << opened->set_aside.value_or("nothing");
    // The I/O error itself is reported, not taken for damage.
    EXPECT_EQ(opened.error().text(), "storage error: disk I/O error");
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
  EXPECT_EQ(bytes_of(path), before);
  // The block above has restored the system's VFS, so the same bytes are now read without errors.
  auto again = SqliteStore::open_setting_damage_aside(path);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_FALSE(again->set_aside);
  // The 100 sent messages and the unsent one.
  EXPECT_EQ(run.ok(again->store->load_messages("c1")).size(), 101u);
}

// 500 sent messages with three unsent among them, over some thirty pages; one page is
// scrambled. The unsent rows on the pages that still read are carried over, also those past
// the damaged page.
TEST(SqliteDamage, UnsentRowsPastADamagedPageAreCarriedOver) {
  struct Case {
    const char* name;
    std::string scrambled;  // a body on the page that is scrambled
    // Bodies expected in the new store, in the order they were first stored.
    std::vector<std::string> carried;
  };
  const Case cases[] = {
      {"a page between the first and the second", "sent 200", {"unsent early", "unsent middle", "unsent late"}},
      {"a page between the second and the last", "sent 420", {"unsent early", "unsent middle", "unsent late"}},
      {"the page of the first", "unsent early", {"unsent middle", "unsent late"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::string path = folder.file("quelt-u1.sqlite");
    ManualScheduler scheduler;
    ResultRunner run(scheduler);
    {
      auto store = SqliteStore::open(path);
      ASSERT_TRUE(store) << store.error().text();
      for (int i = 0; i < 500; ++i) {
        const std::string body = "sent " + std::to_string(i) + " " + std::string(150, 'b');
        run.ok((*store)->upsert_message(sample("k" + std::to_string(i), body, true, i + 1)));
        // The unsent rows go in after sent messages 10, 300 and 490, far enough apart to land on
        // different pages, which is checked below before anything is scrambled.
        if (i == 10) run.ok((*store)->upsert_message(sample("u1", "unsent early", false, 0)));
        if (i == 300) run.ok((*store)->upsert_message(sample("u2", "unsent middle", false, 0)));
        if (i == 490) run.ok((*store)->upsert_message(sample("u3", "unsent late", false, 0)));
      }
    }
    std::string bytes = bytes_of(path);
    ASSERT_GE(bytes.size() / page_size, 30u);
    // A sent body has a space after its number, and searching with it keeps a number from matching
    // a longer one: "sent 42 " is not found in "sent 420 ".
    const std::size_t at = bytes.find(c.scrambled + (c.scrambled.starts_with("sent") ? " " : ""));
    ASSERT_NE(at, std::string::npos);
    // Counted from zero: an offset of 50,000 gives page 12, which starts at byte 49,152.
    const std::size_t page = at / page_size;
    for (const char* other : {"unsent early", "unsent middle", "unsent late"}) {
      if (other != c.scrambled) {
        ASSERT_NE(bytes.find(other) / page_size, page) << other << " shares the scrambled page";
      }
    }
    {
      // Opening for both input and output keeps the existing contents; output alone would empty
      // the file. Exactly one page is overwritten, so the file's size and its other pages stay as
      // they were.
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(static_cast<std::streamoff>(page * page_size));
      file << std::string(page_size, '\xA5');
    }

    auto opened = SqliteStore::open_setting_damage_aside(path);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(opened->set_aside, path + ".damaged");
    EXPECT_EQ(opened->carried_over, c.carried.size());
    std::vector<std::string> bodies;
    for (const Message& message : run.ok(opened->store->load_messages("c1"))) bodies.push_back(message.body);
    // An exact comparison: sent messages are not carried over, even from pages that still read.
    EXPECT_EQ(bodies, c.carried);
  }
}

// The disk fills while the unsent messages are carried over: nothing takes the damaged file's
// place, so the next start finds it damaged again and carries them over then.
TEST(SqliteDamage, ACarryOverThatFailsLeavesTheDamagedFileForTheNextStart) {
  TemporaryFolder folder;
  const std::string path = folder.file("quelt-u1.sqlite");
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  write_history_and_unsent(path, run);
  std::string bytes = bytes_of(path);
  const std::size_t scrambled = bytes.find("sent " + std::string(200, 'b')) / page_size;
  // On the same page the unsent message would be lost with the damage, nothing would be carried
  // over, and the write that has to fail would never come.
  ASSERT_NE(bytes.find("not sent yet") / page_size, scrambled);
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(scrambled * page_size));
    file << std::string(page_size, '\xA5');
  }
  const std::string damaged = bytes_of(path);
  {
    FailingReads vfs;
    // Reads must work here, so that the damage is found and the carry-over starts. Only a write
    // holding the unsent body then fails, which is the copy into the new store.
    vfs.failing = false;
    vfs.full_at = "not sent yet";
    auto opened = SqliteStore::open_setting_damage_aside(path);
    ASSERT_FALSE(opened) << "opened, carried over: " << opened->carried_over;
    EXPECT_EQ(opened.error().text(), "storage error: database or disk is full");
  }
  EXPECT_TRUE(bytes_of(path) == damaged) << "left where it was";
  EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    // The dot in "quelt-u1.sqlite" is at index 8, so a search from 9 finds a second one. A
    // leftover "quelt-u1.sqlite.fresh" is caught, while SQLite's own "quelt-u1.sqlite-wal" passes.
    EXPECT_TRUE(entry.path().filename().string().starts_with("quelt-u1.sqlite") &&
                entry.path().filename().string().find('.', 9) == std::string::npos)
        << "left beside it: " << entry.path();
  }

  auto again = SqliteStore::open_setting_damage_aside(path);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->set_aside, path + ".damaged");
  EXPECT_EQ(again->carried_over, 1u);
  // What is set aside is the damaged file byte for byte, so nothing in it was altered by either
  // attempt.
  EXPECT_TRUE(bytes_of(path + ".damaged") == damaged);
  std::vector<std::string> bodies;
  for (const Message& message : run.ok(again->store->load_messages("c1"))) bodies.push_back(message.body);
  EXPECT_EQ(bodies, std::vector<std::string>{"not sent yet"});
}


// A start that stopped after setting the damaged file aside and before moving the fresh store in
// leaves the fresh store beside a missing file: the next start opens it, unsent message and all.
TEST(SqliteDamage, AFreshStoreLeftBesideAMissingFileTakesItsPlace) {
  TemporaryFolder folder;
  const std::string path = folder.file("quelt-u1.sqlite");
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  // Nothing is ever written at `path` itself, which is the state such a stop leaves behind.
  write_history_and_unsent(path + ".fresh", run);
  auto opened = SqliteStore::open_setting_damage_aside(path);
  ASSERT_TRUE(opened) << opened.error().text();
  // No damage was found in this start, so none is reported, although a file was moved into place.
  EXPECT_EQ(opened->set_aside, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path + ".fresh"));
  std::vector<std::string> unsent;
  for (const Message& message : run.ok(opened->store->load_messages("c1"))) {
    // The store taken over here also holds the 100 sent messages, so they are filtered out first.
    if (message.status != MessageStatus::sent) unsent.push_back(message.body);
  }
  EXPECT_EQ(unsent, std::vector<std::string>{"not sent yet"});
}

}  // namespace
}  // namespace quelt::core::testing
