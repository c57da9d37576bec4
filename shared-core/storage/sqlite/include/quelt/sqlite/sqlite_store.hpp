#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <quelt/engine/message_store.hpp>

struct sqlite3;

namespace quelt::core {

namespace sqlite {
class KeptStatement;
class StatementUse;
}

// The desktop MessageStore: one SQLite connection behind one mutex, with its statements. Each
// operation runs its statement under the mutex and completes without suspending. Statements
// are prepared at their first use and kept, since hydration runs after every change and would
// otherwise prepare two per channel each time; every use resets its statement before the
// mutex is released, so no read stays open between operations. It fails only with
// CoreError::Storage, carrying SQLite's own message (or the access layer's, for a value
// SQLite cannot take or a column of the wrong type).
class SqliteStore final : public MessageStore {
 public:
  // Opens (creating if need be), checks and migrates the database at `path`. A file that fails
  // SQLite's quick integrity check fails with "integrity check failed: " and its first finding.
  static Result<std::unique_ptr<SqliteStore>> open(std::string_view path);

  // What open_setting_damage_aside found.
  struct Opened {
    std::unique_ptr<SqliteStore> store;
    std::optional<std::string> set_aside;  // where a damaged store now lies
    std::size_t carried_over = 0;          // its unsent messages, stored again in the fresh one
  };
  // Opens the store at `path` as open() does. A file that is no database, is malformed or fails
  // the integrity check is renamed beside itself with its log ("<path>.damaged", then
  // ".damaged-2" and so on; never deleted), and a fresh store takes its place, holding the
  // messages not sent yet that could still be read from it: everything else is a copy of the
  // server's. Fails as open() does for anything but damage, and when the damaged file cannot be
  // set aside, with a text that says so.
  static Result<Opened> open_setting_damage_aside(std::string_view path);
  // Creates the tables that are missing and adds the message columns that older databases
  // lack. Run by open() on the bare connection, at every open, outside any transaction.
  static Result<void> migrate(sqlite3* connection);

  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;
  ~SqliteStore() override;

  Task<Result<void>> upsert_channel(const Channel& channel) override;
  Task<Result<std::vector<Channel>>> list_channels() override;
  Task<Result<std::int64_t>> last_seq(std::string_view channel_id) override;
  Task<Result<void>> set_last_seq(std::string_view channel_id, std::int64_t value) override;
  Task<Result<std::int64_t>> last_read(std::string_view channel_id) override;
  Task<Result<void>> set_last_read(std::string_view channel_id, std::int64_t value) override;
  Task<Result<void>> upsert_message(const Message& message) override;
  // One transaction: all of the messages or none.
  Task<Result<void>> upsert_messages(std::span<const Message> messages) override;
  Task<Result<std::vector<Message>>> load_messages(std::string_view channel_id) override;
  Task<Result<std::vector<Message>>> load_unsent(std::string_view channel_id) override;
  Task<Result<void>> clear_channel(std::string_view channel_id) override;
  // One transaction, whose read of the kept messages comes after its write lock is taken.
  Task<Result<void>> replace_channel(std::string_view channel_id, std::span<const Message> window,
                                     std::int64_t head) override;

 private:
  struct Statements;

  explicit SqliteStore(sqlite3* connection);

  struct OpenFailure {
    CoreError error;
    bool damaged;  // the file itself, not its folder, a lock or the disk
  };
  static Result<std::unique_ptr<SqliteStore>, OpenFailure> open_or_why(std::string_view path);

  // The operations' work, done at once under the mutex.
  Result<void> upsert_channel_now(const Channel& channel);
  Result<std::vector<Channel>> list_channels_now();
  Result<std::int64_t> position_now(sqlite::KeptStatement& statement, std::string_view channel_id);
  Result<void> write_now(sqlite::KeptStatement& statement, std::string_view channel_id, std::int64_t value);
  Result<void> upsert_message_now(const Message& message);
  Result<void> upsert_messages_now(std::span<const Message> messages);
  Result<void> upsert_messages_now_locked(std::span<const Message> messages);
  // Stores messages read from a damaged store, synced to the disk: they exist nowhere else.
  Result<void> carry_over(std::span<const Message> unsent);
  // The upsert itself; the caller holds the mutex.
  Result<void> store_message(const Message& message);
  Result<std::vector<Message>> load_messages_now(std::string_view channel_id);
  Result<std::vector<Message>> load_unsent_now(std::string_view channel_id);
  // The rows of a use of a statement of load_messages' columns; the caller holds the mutex.
  Result<void> read_messages(sqlite::StatementUse& statement, std::string_view channel_id,
                             std::vector<Message>& messages);
  Result<void> clear_channel_now(std::string_view channel_id);
  Result<void> replace_channel_now(std::string_view channel_id, std::span<const Message> window, std::int64_t head);
  // Runs `work` between BEGIN IMMEDIATE and COMMIT, rolling back whatever fails; the caller
  // holds the mutex.
  template <typename Work>
  Result<void> in_transaction(Work work);
  // Runs `work` with every commit synced to the disk before it completes (synchronous FULL),
  // then goes back to NORMAL; the caller holds the mutex.
  template <typename Work>
  Result<void> durably(Work work);

  std::mutex mutex_;
  sqlite3* connection_;
  std::unique_ptr<Statements> statements_;  // finalized before the connection closes
  // How many messages the last load gave: channels are alike enough for this to spare the
  // list most of its growth.
  std::size_t last_load_size_ = 0;
};

}  // namespace quelt::core
