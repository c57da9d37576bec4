#pragma once

// KvDatabase: one IndexedDB database holding the object store "kv" of string keys and string
// values. Every read is one read-only transaction, every write one read-write transaction
// that has committed when the write completes. An update reads, edits and writes one key in
// a single read-write transaction, so no other write of that key (from this page or another
// connection) can fall between its read and its write.
//
// Failures are storage errors carrying the texts of indexeddb.js.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/engine/core_error.hpp>
#include <quelt/js_bridge/js_call.hpp>

namespace quelt::core {

class KvDatabase {
 public:
  // Opens `name` at version 1, creating "kv" when the database is new.
  static Task<Result<KvDatabase>> open(std::string name);
  KvDatabase(KvDatabase&&) noexcept = default;
  KvDatabase& operator=(KvDatabase&&) = delete;
  // Closes the connection, so that it holds up no later version change.
  ~KvDatabase();

  // The key's text; none when it is absent or not a string.
  Task<Result<std::optional<std::string>>> read(std::string key);
  Task<Result<void>> write(std::string key, std::string text);
  // Gives the key's text (or none) to `edit` and writes what it returns; an error of `edit`
  // ends the update with nothing written.
  using Edit = std::function<Result<std::string>(std::optional<std::string>)>;
  Task<Result<void>> update(std::string key, Edit edit);

 private:
  explicit KvDatabase(JsHandle database) : database_(std::move(database)) {}

  Task<Result<JsHandle>> begin(bool read_write);

  JsHandle database_;
};

}  // namespace quelt::core
