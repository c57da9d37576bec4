/*
 * Turns the JavaScript side's IndexedDB requests into tasks. A request makes a JsCall, passes its
 * id to a quelt_idb function and waits for the reply, whose failure becomes a storage error.
 * Reading, writing and updating a key first begin a transaction and then use get and put on its
 * handle, which is held until the last reply has arrived.
 */
#include "kv_database.hpp"

#include <utility>

extern "C" {
// indexeddb.js
void quelt_idb_open(std::uint32_t call, const char* name, std::size_t name_size);
// Takes no call id: nothing waits for the close.
void quelt_idb_close(std::uint32_t database);
void quelt_idb_begin(std::uint32_t call, std::uint32_t database, int read_write);
void quelt_idb_get(std::uint32_t call, std::uint32_t transaction, const char* key, std::size_t key_size);
void quelt_idb_put(std::uint32_t call, std::uint32_t transaction, const char* key, std::size_t key_size,
                   const char* text, std::size_t text_size);
}

namespace quelt::core {
namespace {

Unexpected<CoreError> storage_error(JsReply reply) { return fail(CoreError::Storage, std::move(reply.text)); }

// The reply carries the handle as a number, which is narrowed to the 32 bits the quelt_idb
// functions take.
JsHandle handle_of(const JsReply& reply) { return JsHandle(static_cast<std::uint32_t>(reply.number)); }

Task<Result<std::optional<std::string>>> get(const JsHandle& transaction, const std::string& key) {
  JsCall call;
  quelt_idb_get(call.id(), transaction.id(), key.data(), key.size());
  JsReply reply = co_await call;
  if (reply.kind == JsReply::failure) co_return storage_error(std::move(reply));
  // Absence is a result of its own, not a failure; a present text gives a filled optional even
  // when it is empty.
  if (reply.kind == JsReply::absent) co_return std::optional<std::string>();
  co_return std::optional<std::string>(std::move(reply.text));
}

Task<Result<void>> put(const JsHandle& transaction, const std::string& key, const std::string& text) {
  JsCall call;
  // The key and text belong to the calling coroutine, which stays suspended on this task, so their
  // bytes stay in place until the reply.
  quelt_idb_put(call.id(), transaction.id(), key.data(), key.size(), text.data(), text.size());
  JsReply reply = co_await call;
  if (reply.kind == JsReply::failure) co_return storage_error(std::move(reply));
  co_return Result<void>();
}

}  // namespace

Task<Result<KvDatabase>> KvDatabase::open(std::string name) {
  JsCall call;
  // The name is a by-value parameter, so it lives in the coroutine's frame across the wait.
  quelt_idb_open(call.id(), name.data(), name.size());
  JsReply reply = co_await call;
  if (reply.kind == JsReply::failure) co_return storage_error(std::move(reply));
  co_return KvDatabase(handle_of(reply));
}

KvDatabase::~KvDatabase() {
  // An id of 0 means there is no connection to close.
  if (database_.id() != 0) quelt_idb_close(database_.id());
}

Task<Result<JsHandle>> KvDatabase::begin(bool read_write) {
  JsCall call;
  quelt_idb_begin(call.id(), database_.id(), read_write ? 1 : 0);
  JsReply reply = co_await call;
  if (reply.kind == JsReply::failure) co_return storage_error(std::move(reply));
  co_return handle_of(reply);
}

Task<Result<std::optional<std::string>>> KvDatabase::read(std::string key) {
  Result<JsHandle> transaction = co_await begin(false);
  if (!transaction) co_return unexpected(std::move(transaction).error());
  // The handle is a local of this coroutine, so it outlives the get.
  Result<std::optional<std::string>> text = co_await get(*transaction, key);
  co_return text;
}

Task<Result<void>> KvDatabase::write(std::string key, std::string text) {
  Result<JsHandle> transaction = co_await begin(true);
  if (!transaction) co_return unexpected(std::move(transaction).error());
  Result<void> written = co_await put(*transaction, key, text);
  co_return written;
}

Task<Result<void>> KvDatabase::update(std::string key, Edit edit) {
  Result<JsHandle> transaction = co_await begin(true);
  if (!transaction) co_return unexpected(std::move(transaction).error());
  Result<std::optional<std::string>> old_text = co_await get(*transaction, key);
  if (!old_text) co_return unexpected(std::move(old_text).error());
  // The get's reply resumed this task inside the browser's success callback: the put below is
  // issued while the transaction is still active.
  Result<std::string> new_text = edit(std::move(*old_text));
  // Leaving before the put keeps the key's old text.
  if (!new_text) co_return unexpected(std::move(new_text).error());
  Result<void> written = co_await put(*transaction, key, *new_text);
  co_return written;
}

}  // namespace quelt::core
