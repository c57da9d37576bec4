/*
 * Maps the message store's operations onto reads, writes and updates of single keys in a
 * KvDatabase. A list travels as JSON text: read_list turns it into records, an edit changes them,
 * and list_text turns them back. Upserts and the channel replacement hand such an edit to
 * KvDatabase::update, which runs it between its read and its write; loads read and parse, and
 * clears and positions overwrite without reading. Edits run after the calling function may have
 * returned, so they own the records they work on.
 */
#include <quelt/indexeddb/indexeddb_store.hpp>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>

#include <quelt/json/json_read.hpp>
#include <quelt/json/json_writer.hpp>

#include "kv_database.hpp"

namespace quelt::core {
namespace {

constexpr std::string_view channels_key = "channels";

std::string messages_key(std::string_view channel_id) { return "messages:" + std::string(channel_id); }
std::string seq_key(std::string_view channel_id) { return "seq:" + std::string(channel_id); }
std::string read_key(std::string_view channel_id) { return "read:" + std::string(channel_id); }

// An absent list is empty; one that does not read is a storage error with the reader's message.
template <typename T>
Result<std::vector<T>> read_list(const std::optional<std::string>& text) {
  // A key that was never written gives an empty list, so the first upsert of a list needs no setup
  // step.
  if (!text) return std::vector<T>();
  Result<std::vector<T>, JsonError> list = read_json_text<std::vector<T>>(*text);
  if (!list) return fail(CoreError::Storage, list.error().text());
  return std::move(*list);
}

void serialize(std::string& out, const Channel& channel) { serialize_channel(out, channel); }
void serialize(std::string& out, const Message& message) { serialize_message(out, message); }

template <typename T>
std::string list_text(const std::vector<T>& list) {
  std::string out = "[";
  for (const T& record : list) {
    // The text starts as "[", so a size above 1 means a record is already there: two records give
    // "[a,b]", none gives "[]".
    if (out.size() > 1) out.push_back(',');
    serialize(out, record);
  }
  out.push_back(']');
  return out;
}

// Each record in turn replaces the first stored one with the same key, or goes to the end.
template <typename T, typename Key>
KvDatabase::Edit upsert_into_list(std::vector<T> records, Key key) {
  // The edit owns copies of the records because update calls it after waiting for the browser,
  // when the caller's objects may be gone.
  return [records = std::move(records), key](std::optional<std::string> text) -> Result<std::string> {
    Result<std::vector<T>> list = read_list<T>(text);
    if (!list) return unexpected(std::move(list).error());
    std::unordered_map<std::string, std::size_t> places;
    // Going from back to front lets the lowest index win when the stored list repeats a key: for
    // keys a, b, a the entry for a is first 2, then 0.
    for (std::size_t i = list->size(); i-- > 0;) places.insert_or_assign(key((*list)[i]), i);
    for (const T& record : records) {
      // The size before the push is the index the new record gets. With two stored records a new
      // key c is placed at 2, and a second c among the records then replaces that one.
      auto [place, added] = places.try_emplace(key(record), list->size());
      if (added) {
        list->push_back(record);
      } else {
        (*list)[place->second] = record;
      }
    }
    return list_text(*list);
  };
}

std::string channel_key(const Channel& channel) { return channel.id; }
std::string message_key(const Message& message) { return message.client_msg_id; }

// A signed decimal with an optional "+" or "-"; anything else, an overflow included, is 0.
std::int64_t position_from_text(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars takes a leading "-" but no "+", so one "+" is removed first and a second sign is
  // refused here: "+5" gives 5, while "+-5" and "+" give 0.
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return 0;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be the end of the text, otherwise "12x" would read as 12.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

IndexedDbStore::IndexedDbStore(std::unique_ptr<KvDatabase> database) : database_(std::move(database)) {}
// Defaulted here because the header only declares KvDatabase, and unique_ptr needs the complete
// type to delete it.
IndexedDbStore::~IndexedDbStore() = default;

Task<Result<std::unique_ptr<IndexedDbStore>>> IndexedDbStore::open(std::string user_id) {
  Result<KvDatabase> database = co_await KvDatabase::open("quelt:" + user_id);
  if (!database) co_return unexpected(std::move(database).error());
  // The constructor is private, so make_unique cannot call it; the new object goes straight into
  // its unique_ptr.
  co_return std::unique_ptr<IndexedDbStore>(new IndexedDbStore(std::make_unique<KvDatabase>(std::move(*database))));
}

Task<Result<void>> IndexedDbStore::upsert_channel(const Channel& channel) {
  // The channel is copied into the edit before update is called, so the reference need not outlive
  // this call.
  return database_->update(std::string(channels_key), upsert_into_list(std::vector{channel}, channel_key));
}

Task<Result<std::vector<Channel>>> IndexedDbStore::list_channels() {
  Result<std::optional<std::string>> text = co_await database_->read(std::string(channels_key));
  if (!text) co_return unexpected(std::move(text).error());
  co_return read_list<Channel>(*text);
}

Task<Result<std::int64_t>> IndexedDbStore::position(std::string key) {
  Result<std::optional<std::string>> text = co_await database_->read(std::move(key));
  if (!text) co_return unexpected(std::move(text).error());
  // An absent key and a stored 0 give the same answer.
  co_return *text ? position_from_text(**text) : 0;
}

Task<Result<std::int64_t>> IndexedDbStore::last_seq(std::string_view channel_id) {
  return position(seq_key(channel_id));
}

Task<Result<void>> IndexedDbStore::set_last_seq(std::string_view channel_id, std::int64_t value) {
  // The value replaces the stored one without a comparison, so a lower position also overwrites a
  // higher one.
  return database_->write(seq_key(channel_id), std::to_string(value));
}

Task<Result<std::int64_t>> IndexedDbStore::last_read(std::string_view channel_id) {
  return position(read_key(channel_id));
}

Task<Result<void>> IndexedDbStore::set_last_read(std::string_view channel_id, std::int64_t value) {
  return database_->write(read_key(channel_id), std::to_string(value));
}

Task<Result<void>> IndexedDbStore::upsert_message(const Message& message) {
  return database_->update(messages_key(message.channel_id), upsert_into_list(std::vector{message}, message_key));
}

// One update of each channel's list, in the order the channels first appear; none for no message.
Task<Result<void>> IndexedDbStore::upsert_messages(std::span<const Message> messages) {
  // The keys are views into the messages and are used again after each wait, so the caller must
  // keep the messages alive until the task ends. Messages of channels a, b, a become one update of
  // a with two records, then one of b with one.
  std::vector<std::pair<std::string_view, std::vector<Message>>> by_channel;
  for (const Message& message : messages) {
    auto found = std::find_if(by_channel.begin(), by_channel.end(),
                              [&](const auto& channel) { return channel.first == message.channel_id; });
    if (found == by_channel.end()) found = by_channel.insert(by_channel.end(), {message.channel_id, {}});
    found->second.push_back(message);
  }
  for (auto& [channel_id, records] : by_channel) {
    Result<void> written = co_await database_->update(messages_key(channel_id), upsert_into_list(std::move(records), message_key));
    // The first failure ends the loop: lists written before it stay written, and later channels
    // are not tried.
    if (!written) co_return written;
  }
  co_return Result<void>();
}

Task<Result<std::vector<Message>>> IndexedDbStore::load_messages(std::string_view channel_id) {
  Result<std::optional<std::string>> text = co_await database_->read(messages_key(channel_id));
  if (!text) co_return unexpected(std::move(text).error());
  co_return read_list<Message>(*text);
}

Task<Result<std::vector<Message>>> IndexedDbStore::load_unsent(std::string_view channel_id) {
  Result<std::vector<Message>> messages = co_await load_messages(channel_id);
  if (!messages) co_return unexpected(std::move(messages).error());
  // Whatever is not marked sent stays, in its stored order; the stored list itself is not changed.
  std::erase_if(*messages, [](const Message& m) { return m.status == MessageStatus::sent; });
  co_return messages;
}

// Written without reading, so it also mends a list that no longer reads.
Task<Result<void>> IndexedDbStore::clear_channel(std::string_view channel_id) {
  // The channel's "seq:" and "read:" positions are separate keys and keep their values.
  return database_->write(messages_key(channel_id), "[]");
}

Task<Result<void>> IndexedDbStore::replace_channel(std::string_view channel_id, std::span<const Message> window,
                                                   std::int64_t head) {
  // Copied now, because the edit runs after the wait for the transaction and the window is only
  // borrowed.
  std::vector<Message> records(window.begin(), window.end());
  return database_->update(
      messages_key(channel_id),
      [records = std::move(records), head](std::optional<std::string> text) mutable -> Result<std::string> {
        Result<std::vector<Message>> stored = read_list<Message>(text);
        if (!stored) return unexpected(std::move(stored).error());
        // Kept messages are appended to the same vector, so the window's size is fixed first and
        // the search below covers the window alone.
        const std::size_t window_size = records.size();
        for (Message& message : *stored) {
          // With head 10, a stored sent message of seq 8 is dropped, while one of seq 11 or one
          // not yet sent is kept, unless the window has its client_msg_id.
          if (message.status == MessageStatus::sent && message.seq <= head) continue;
          // Computed again for each message, since push_back may move the vector's storage and
          // leave an older iterator invalid.
          const auto window_end = records.begin() + static_cast<std::ptrdiff_t>(window_size);
          const bool in_window = std::any_of(records.begin(), window_end, [&](const Message& other) {
            return other.client_msg_id == message.client_msg_id;
          });
          if (!in_window) records.push_back(std::move(message));
        }
        // An upsert into an absent list folds repeated client_msg_ids, the later record taking the
        // first one's place, and writes the window followed by the kept messages. It moves the
        // records out, so this edit can run only once.
        return upsert_into_list(std::move(records), message_key)(std::nullopt);
      });
}

}  // namespace quelt::core
