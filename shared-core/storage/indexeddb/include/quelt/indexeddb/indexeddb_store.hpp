#pragma once

// IndexedDbStore: the MessageStore of the browser build, in the IndexedDB database
// "quelt:" + user id. Each record list is one JSON text under one key of the object store "kv":
// "channels", "messages:" + channel id; each position is decimal text under "seq:" or
// "read:" + channel id. Ids go into keys verbatim.
//
// Where it differs from the SQLite store: channels are listed in the order they were first
// stored; a position whose text does not parse as a 64-bit integer reads as 0; a stored list
// that does not read (a message with an unknown status, a missing required key) fails that
// list's operations; clearing a channel leaves an empty list. Every upsert reads, edits and
// writes its list in one read-write transaction, so overlapping upserts of one list, also from
// two engines on one database, all survive.
//
// Runs on the page's thread only; failures are storage errors.

#include <memory>
#include <string>

#include <quelt/engine/message_store.hpp>

namespace quelt::core {

class KvDatabase;

class IndexedDbStore final : public MessageStore {
 public:
  // Fails with "indexed db not found" without IndexedDB, or with the browser's reason.
  static Task<Result<std::unique_ptr<IndexedDbStore>>> open(std::string user_id);
  ~IndexedDbStore() override;

  Task<Result<void>> upsert_channel(const Channel& channel) override;
  Task<Result<std::vector<Channel>>> list_channels() override;
  Task<Result<std::int64_t>> last_seq(std::string_view channel_id) override;
  Task<Result<void>> set_last_seq(std::string_view channel_id, std::int64_t value) override;
  Task<Result<std::int64_t>> last_read(std::string_view channel_id) override;
  Task<Result<void>> set_last_read(std::string_view channel_id, std::int64_t value) override;
  Task<Result<void>> upsert_message(const Message& message) override;
  // One read-write transaction for each channel among the messages.
  Task<Result<void>> upsert_messages(std::span<const Message> messages) override;
  Task<Result<std::vector<Message>>> load_messages(std::string_view channel_id) override;
  // Reads the channel's whole list, as every operation on it does.
  Task<Result<std::vector<Message>>> load_unsent(std::string_view channel_id) override;
  Task<Result<void>> clear_channel(std::string_view channel_id) override;
  // One read-write transaction of the channel's list: what it keeps is read in it.
  Task<Result<void>> replace_channel(std::string_view channel_id, std::span<const Message> window,
                                     std::int64_t head) override;

 private:
  explicit IndexedDbStore(std::unique_ptr<KvDatabase> database);

  Task<Result<std::int64_t>> position(std::string key);

  std::unique_ptr<KvDatabase> database_;
};

}  // namespace quelt::core
