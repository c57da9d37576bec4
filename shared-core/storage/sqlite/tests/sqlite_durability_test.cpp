// What a power cut leaves of the store: a recording file layer under SQLite notes how much of
// the write-ahead log each sync made durable, and a "cut" copies the database with its log
// truncated there, as a disk that lost what it had not synced would hold it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <quelt/engine/core_engine.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/result_runner.hpp>
#include <quelt/testing/scripted_transport.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include "raw_database.hpp"

namespace quelt::core::testing {
namespace {

// The default file layer with every file's syncs recorded: how many, and the size it had at
// the last one.
class SyncRecorder {
 public:
  // The zeros also stand for a file that was never synced.
  struct Synced {
    int count = 0;
    sqlite3_int64 size = 0;
  };

  // Has to exist before the store is opened, since files opened earlier bypass it. Only one may
  // live at a time: the method functions reach it through the static `instance_`.
  SyncRecorder() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "sync-recorder";
    // Room for the wrapper and, right behind it, for the real VFS's file object.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = open;
    instance_ = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  SyncRecorder(const SyncRecorder&) = delete;
  SyncRecorder& operator=(const SyncRecorder&) = delete;
  // The open file methods use `instance_`, so every file opened through the recorder has to be
  // closed by now.
  ~SyncRecorder() {
    sqlite3_vfs_unregister(&vfs_);
    instance_ = nullptr;
  }

  // The key is the name exactly as SQLite handed it to the open call, so a relative path would not
  // find the entry of its absolute form.
  Synced of(const std::string& path) const {
    auto found = synced_.find(path);
    return found == synced_.end() ? Synced{} : found->second;
  }

 private:
  // SQLite hands over raw memory and no constructor or destructor runs on it, so the path is a
  // pointer, made in `open` and deleted in `xClose`. `base` comes first because SQLite's handle is
  // cast to this type.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path;
  };

  static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    File* recorded = reinterpret_cast<File*>(file);
    recorded->real = reinterpret_cast<sqlite3_file*>(recorded + 1);
    // SQLite passes a null name for temporary files; these share the empty key.
    recorded->path = new std::string(name ? name : "");
    const int rc = instance_->real_->xOpen(instance_->real_, name, recorded->real, flags, out_flags);
    if (rc != SQLITE_OK || !recorded->real->pMethods) {
      // With null methods SQLite does not call `xClose`, so the path has to be freed here.
      delete recorded->path;
      recorded->base.pMethods = nullptr;
      return rc;
    }
    // One table serves all files, since its functions look up the real file, and that file's own
    // methods, through the handle they get. The copy comes first, as it would otherwise overwrite
    // the replaced entries.
    instance_->methods_ = *recorded->real->pMethods;
    set_methods(instance_->methods_);
    recorded->base.pMethods = &instance_->methods_;
    return rc;
  }

  static void set_methods(sqlite3_io_methods& methods) {
    methods.xClose = [](sqlite3_file* file) {
      File* recorded = reinterpret_cast<File*>(file);
      const int rc = recorded->real->pMethods->xClose(recorded->real);
      delete recorded->path;
      return rc;
    };
    methods.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
      return real(f)->pMethods->xRead(real(f), data, amount, offset);
    };
    methods.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
      return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
    // The size is taken once the real sync has returned. What is appended afterwards lies beyond
    // it until the next sync of the same file replaces the figure.
    methods.xSync = [](sqlite3_file* f, int flags) {
      const int rc = real(f)->pMethods->xSync(real(f), flags);
      Synced& synced = instance_->synced_[*reinterpret_cast<File*>(f)->path];
      ++synced.count;
      real(f)->pMethods->xFileSize(real(f), &synced.size);
      return rc;
    };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return real(f)->pMethods->xFileSize(real(f), size);
    };
    methods.xLock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); };
    methods.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return real(f)->pMethods->xCheckReservedLock(real(f), out);
    };
    methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return real(f)->pMethods->xFileControl(real(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
    methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
      return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    };
    methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    };
    methods.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
    methods.xShmUnmap = [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); };
    methods.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
      return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    };
    methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
      return real(f)->pMethods->xUnfetch(real(f), offset, page);
    };
  }

  // SQLite's method functions are plain function pointers that get only the file, hence a static
  // way back to the recorder.
  inline static SyncRecorder* instance_ = nullptr;
  sqlite3_vfs* real_;
  sqlite3_vfs vfs_;
  sqlite3_io_methods methods_{};
  std::map<std::string, Synced> synced_;
};

// Copies the database as the disk holds it after a power cut: the file, and its log up to the
// last sync.
void cut_power(const SyncRecorder& recorder, const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to);
  std::ifstream log(from + "-wal", std::ios::binary);
  // A log that was never synced has size 0 and gives an empty copy.
  std::string kept(static_cast<std::size_t>(recorder.of(from + "-wal").size), '\0');
  log.read(kept.data(), static_cast<std::streamsize>(kept.size()));
  std::ofstream(to + "-wal", std::ios::binary) << kept;
}

Message sent(std::string client_msg_id, std::int64_t seq) {
  Message m;
  m.channel_id = "c1";
  m.client_msg_id = std::move(client_msg_id);
  m.id = "srv-" + m.client_msg_id;
  m.author_id = "u2";
  m.seq = seq;
  m.body = "from the server";
  m.status = MessageStatus::sent;
  return m;
}

// An enqueued message exists nowhere else: its commit is synced before the enqueue answers,
// so a power cut right after keeps it. The server's rows are synced only at checkpoints, which
// the cut shows by losing the one stored after it.
TEST(SqliteDurability, AnEnqueuedMessageOutlivesAPowerCutThatFollowsItsAnswer) {
  TemporaryFolder folder;
  // SQLite gives the file layer full path names, and the recorder is asked by the same name, so
  // the path has to be absolute.
  const std::string path = std::filesystem::absolute(folder.file("quelt-u1.sqlite")).string();
  SyncRecorder recorder;
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store) << store.error().text();
    CoreEngine engine(std::move(*store), std::make_unique<ScriptedTransport>(scheduler), scheduler, "u1",
                      "desktop-1-1");
    run.ok(engine.hydrate_channels({Channel{"c1", "w1", "general", "public"}}));
    run.ok(engine.store().upsert_messages(std::vector{sent("k1", 1), sent("k2", 2)}));
    run.ok(engine.store().upsert_message(sent("k3", 3)));
    // Counted after the server's rows are stored, so that any sync up to here is not credited to
    // the enqueue.
    const int syncs_before = recorder.of(path + "-wal").count;
    EXPECT_EQ(run.ok(engine.enqueue_message("c1", Draft{"my words", std::nullopt, std::nullopt, {}, std::nullopt})),
              "desktop-1-1:1");
    EXPECT_GT(recorder.of(path + "-wal").count, syncs_before) << "the enqueue synced the log";
    const int syncs_after = recorder.of(path + "-wal").count;
    run.ok(engine.store().upsert_message(sent("k4", 4)));
    EXPECT_EQ(recorder.of(path + "-wal").count, syncs_after) << "the server's rows wait for a checkpoint";

    // Taken while the engine still has the store open: closing it would move the log into the main
    // file, and there would be nothing left to cut.
    cut_power(recorder, path, folder.file("cut.sqlite"));
  }
  RawDatabase cut(folder.file("cut.sqlite"));
  // A sync covers the whole log before it, so k1 to k3 survive along with the enqueued message.
  // Only k4, appended after that sync, is gone.
  EXPECT_EQ(cut.texts("SELECT client_msg_id || ':' || status FROM messages ORDER BY rowid_order"),
            (std::vector<std::string>{"k1:sent", "k2:sent", "k3:sent", "desktop-1-1:1:sending"}));
  EXPECT_EQ(cut.texts("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace quelt::core::testing
