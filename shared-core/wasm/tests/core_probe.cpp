// The suites' way to the browser modules one operation at a time: IndexedDbStore for the store
// suite (records and lists as the store's own JSON, positions as decimal text), and the fetch
// transport's read marker, whose failures the engine drops.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include <quelt/fetch/fetch_transport.hpp>
#include <quelt/indexeddb/indexeddb_store.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/js_bridge/js_scheduler.hpp>
#include <quelt/wasm/page_settle.hpp>

namespace quelt::core {
namespace {

// The handle is the bare store pointer that `open_store` gave out, valid until
// `quelt_probe_close`.
IndexedDbStore& store_of(std::uintptr_t handle) { return *reinterpret_cast<IndexedDbStore*>(handle); }

// Builds a JSON array by letting `write` append each record to the same string; an empty list
// gives "[]".
template <typename T>
std::string list_text(const std::vector<T>& list, void (*write)(std::string&, const T&)) {
  std::string out = "[";
  for (const T& record : list) {
    // Anything beyond the opening bracket means a record has been written, so a comma is due.
    if (out.size() > 1) out.push_back(',');
    write(out, record);
  }
  return out + "]";
}

// Reads a leading decimal number and ignores what follows: "12x" gives 12. Text with no number in
// front, or one beyond 64 bits, leaves the initial 0.
std::int64_t integer_from_text(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// On success `release` hands ownership of the store to the caller as a number; nothing here
// deletes it until `quelt_probe_close`.
Task<void> open_store(std::uint32_t call, std::string user_id) {
  Result<std::unique_ptr<IndexedDbStore>> store = co_await IndexedDbStore::open(std::move(user_id));
  if (!store) co_return reject_text(call, store.error().text());
  resolve_number(call, static_cast<double>(reinterpret_cast<std::uintptr_t>(store->release())));
}

// Shared end of the operations that yield no value.
void settle(std::uint32_t call, const Result<void>& result) {
  if (!result) return reject_text(call, result.error().text());
  resolve_text(call, "");
}

// The coroutine owns the transport and the strings, so they last until the request has ended,
// though the export that spawned it has long returned.
Task<void> send_read_marker(std::uint32_t call, std::unique_ptr<FetchTransport> transport, std::string workspace_id,
                            std::string channel_id, std::int64_t seq) {
  settle(call, co_await transport->send_read_marker(workspace_id, channel_id, seq));
}

// Picks one store operation by name; each path settles `call` once. `a` is JSON for the upserts
// and the channel's id for the other operations that use it. The strings are held by value because
// the task outlives the exporting call, while the store is only referenced and must stay open
// until the task ends.
Task<void> run(std::uint32_t call, IndexedDbStore& store, std::string op, std::string a, std::string b) {
  if (op == "upsert_channel" || op == "upsert_message") {
    Result<void> done;
    if (op == "upsert_channel") {
      // Parsed before the store is touched, so bad JSON rejects the call and writes nothing.
      auto channel = read_json_text<Channel>(a);
      if (!channel) co_return reject_text(call, channel.error().text());
      done = co_await store.upsert_channel(*channel);
    } else {
      auto message = deserialize_message(a);
      if (!message) co_return reject_text(call, message.error().text());
      done = co_await store.upsert_message(*message);
    }
    co_return settle(call, done);
  }
  if (op == "upsert_messages") {
    auto messages = read_json_text<std::vector<Message>>(a);
    if (!messages) co_return reject_text(call, messages.error().text());
    co_return settle(call, co_await store.upsert_messages(*messages));
  }
  if (op == "replace_channel") {  // b: the head in decimal, a blank, the window
    // For "42 [...]" the blank is at 2: the head is read from "42" and the window from offset 3.
    const std::size_t blank = b.find(' ');
    // With no blank, npos + 1 wraps to 0, so this reads the whole of `b` without going out of
    // range, and the check below then rejects the call.
    auto window = read_json_text<std::vector<Message>>(std::string_view(b).substr(blank + 1));
    if (blank == std::string::npos || !window) co_return reject_text(call, "bad replace_channel arguments");
    co_return settle(call, co_await store.replace_channel(a, *window, integer_from_text(b.substr(0, blank))));
  }
  if (op == "list_channels") {
    auto channels = co_await store.list_channels();
    if (!channels) co_return reject_text(call, channels.error().text());
    co_return resolve_text(call, list_text<Channel>(*channels, serialize_channel));
  }
  if (op == "load_messages") {
    auto messages = co_await store.load_messages(a);
    if (!messages) co_return reject_text(call, messages.error().text());
    co_return resolve_text(call, list_text<Message>(*messages, serialize_message));
  }
  if (op == "last_seq" || op == "last_read") {
    // Only the chosen read runs. Its position is returned as text because a JavaScript number
    // would lose digits above 2^53.
    auto value = op == "last_seq" ? co_await store.last_seq(a) : co_await store.last_read(a);
    if (!value) co_return reject_text(call, value.error().text());
    co_return resolve_text(call, std::to_string(*value));
  }
  if (op == "set_last_seq") co_return settle(call, co_await store.set_last_seq(a, integer_from_text(b)));
  if (op == "set_last_read") co_return settle(call, co_await store.set_last_read(a, integer_from_text(b)));
  if (op == "clear_channel") co_return settle(call, co_await store.clear_channel(a));
  // An unknown name still settles the call, so the suite sees a rejection instead of waiting
  // forever.
  reject_text(call, "no store operation " + op);
}

}  // namespace
}  // namespace quelt::core

using namespace quelt::core;

extern "C" {

// The id is copied before the task is spawned, so the caller's bytes need only last for this call.
EMSCRIPTEN_KEEPALIVE void quelt_probe_open(std::uint32_t call, const char* user_id, std::size_t size) {
  js_tasks().spawn(open_store(call, std::string(user_id, size)));
}

// Returns without waiting for the operation; its outcome arrives through `call`.
EMSCRIPTEN_KEEPALIVE void quelt_probe_run(std::uintptr_t store, std::uint32_t call, const char* op, std::size_t op_size,
                                          const char* a, std::size_t a_size, const char* b, std::size_t b_size) {
  js_tasks().spawn(
      run(call, store_of(store), std::string(op, op_size), std::string(a, a_size), std::string(b, b_size)));
}

// Needs no open store: each call builds a transport of its own, which goes away with the task.
// `seq` comes as a JavaScript number and is truncated, so 7.9 is sent as 7.
EMSCRIPTEN_KEEPALIVE void quelt_probe_read_marker(std::uint32_t call, const char* base_url, std::size_t base_url_size,
                                                  const char* token, std::size_t token_size, const char* workspace_id,
                                                  std::size_t workspace_id_size, const char* channel_id,
                                                  std::size_t channel_id_size, double seq) {
  auto transport =
      std::make_unique<FetchTransport>(std::string(base_url, base_url_size), std::string(token, token_size));
  js_tasks().spawn(send_read_marker(call, std::move(transport), std::string(workspace_id, workspace_id_size),
                                    std::string(channel_id, channel_id_size), integer_from_js(seq)));
}

// Ends the ownership that `open_store` handed out. Operations still running hold a reference to
// this store, so they must have settled first, and the handle must not be used again.
EMSCRIPTEN_KEEPALIVE void quelt_probe_close(std::uintptr_t store) { delete &store_of(store); }
}
