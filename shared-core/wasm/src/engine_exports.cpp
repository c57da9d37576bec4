// The C face of WasmEngine (shared-core.js): each asynchronous method starts one task of the
// module's task set and settles the page's call when it ends; texts arrive as UTF-8 bytes with
// their size, and JSON texts are read before anything runs, so bad JSON stores nothing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include <quelt/json/json_read.hpp>
#include <quelt/records/channel.hpp>
#include <quelt/records/draft.hpp>
#include <quelt/records/engine_snapshot.hpp>
#include <quelt/records/realtime_event.hpp>
#include <quelt/js_bridge/js_scheduler.hpp>
#include <quelt/wasm/page_settle.hpp>

#include "browser_engine.hpp"

namespace quelt::core {

namespace {

std::string text_of(const char* data, std::size_t size) { return std::string(data, size); }

BrowserEngineRef& engine_of(std::uintptr_t handle) { return *reinterpret_cast<BrowserEngineRef*>(handle); }

// Always exactly this template: the page compares the text, not a parse of it.
std::string sync_report_text(const SyncReport& report) {
  return "{\"differenced\":" + std::to_string(report.differenced) +
         ",\"snapshotted\":" + std::to_string(report.snapshotted) +
         ",\"up_to_date\":" + std::to_string(report.up_to_date) + "}";
}

void settle(std::uint32_t call, const Result<void>& result) {
  if (result) return resolve_nothing(call);
  reject_text(call, result.error().text());
}
void settle(std::uint32_t call, const Result<std::string>& result) {
  if (result) return resolve_text(call, *result);
  reject_text(call, result.error().text());
}
void settle(std::uint32_t call, const Result<SyncReport>& result) {
  if (result) return resolve_text(call, sync_report_text(*result));
  reject_text(call, result.error().text());
}
void settle(std::uint32_t call, const Result<std::uint64_t>& result) {
  if (result) return resolve_number(call, static_cast<double>(*result));
  reject_text(call, result.error().text());
}

// `engine` keeps the engine that `step` runs on alive until the step has ended.
template <typename T>
Task<void> settle_when_done(std::uint32_t call, BrowserEngineRef engine, Task<Result<T>> step) {
  Result<T> result = co_await step;
  settle(call, result);
}

template <typename T>
void start(std::uint32_t call, const BrowserEngineRef& engine, Task<Result<T>> step) {
  js_tasks().spawn(settle_when_done(call, engine, std::move(step)));
}

// A run of frames that arrived together, as the desktop applies one: every frame in order, then
// one hydration. A frame that does not read as an event stores nothing, as on its own, and
// holds the positions it may have moved; a frame that fails to store fails the run, as one
// frame's failure fails it (the engine has shown what the run's other frames stored).
Task<Result<void>> apply_run(CoreEngine& core, std::vector<std::string> frames) {
  std::vector<RealtimeEvent> events;
  events.reserve(frames.size());
  for (const std::string& text : frames) {
    Result<RealtimeEvent, JsonError> event = parse_realtime_event(text);
    if (event) {
      events.push_back(std::move(*event));
    } else {
      core.frame_lost(text);
    }
  }
  // A run that failed somewhere fails as one frame does: the page then holds the positions.
  Result<bool> stored = co_await core.store_events(std::move(events));
  if (!stored) co_return unexpected(std::move(stored).error());
  if (!*stored) co_return Result<void>();
  co_return co_await core.hydrate_changes();
}

Task<void> create_engine(std::uint32_t call, std::string base_url, std::string token, std::string user_id,
                         std::string client_id) {
  Result<std::unique_ptr<IndexedDbStore>> store = co_await IndexedDbStore::open(user_id);
  if (!store) {
    reject_text(call, store.error().text());
    co_return;
  }
  auto* handle = new BrowserEngineRef(std::make_shared<BrowserEngine>(
      std::move(*store), std::make_unique<FetchTransport>(std::move(base_url), std::move(token)), std::move(user_id),
      std::move(client_id)));
  resolve_number(call, static_cast<double>(reinterpret_cast<std::uintptr_t>(handle)));
}

}  // namespace
}  // namespace quelt::core

using namespace quelt::core;

extern "C" {

EMSCRIPTEN_KEEPALIVE void quelt_engine_create(std::uint32_t call, const char* base_url, std::size_t base_url_size,
                                              const char* token, std::size_t token_size, const char* user_id,
                                              std::size_t user_id_size, const char* client_id,
                                              std::size_t client_id_size) {
  js_tasks().spawn(create_engine(call, text_of(base_url, base_url_size), text_of(token, token_size),
                                 text_of(user_id, user_id_size), text_of(client_id, client_id_size)));
}

EMSCRIPTEN_KEEPALIVE void quelt_engine_free(std::uintptr_t engine) { delete &engine_of(engine); }

EMSCRIPTEN_KEEPALIVE void quelt_engine_hydrate_channels(std::uintptr_t engine, std::uint32_t call, const char* json,
                                                        std::size_t json_size) {
  Result<std::vector<Channel>, JsonError> channels = parse_channel_list(std::string_view(json, json_size));
  if (!channels) return reject_text(call, channels.error().text());
  const BrowserEngineRef& ref = engine_of(engine);
  start(call, ref, ref->core.hydrate_channels(std::move(*channels)));
}

EMSCRIPTEN_KEEPALIVE void quelt_engine_sync(std::uintptr_t engine, std::uint32_t call) {
  const BrowserEngineRef& ref = engine_of(engine);
  start(call, ref, ref->core.sync());
}

EMSCRIPTEN_KEEPALIVE void quelt_engine_enqueue_message(std::uintptr_t engine, std::uint32_t call,
                                                       const char* channel_id, std::size_t channel_id_size,
                                                       const char* json, std::size_t json_size) {
  Result<Draft, JsonError> draft = deserialize_draft(std::string_view(json, json_size));
  if (!draft) return reject_text(call, draft.error().text());
  const BrowserEngineRef& ref = engine_of(engine);
  start(call, ref, ref->core.enqueue_message(text_of(channel_id, channel_id_size), std::move(*draft)));
}

EMSCRIPTEN_KEEPALIVE void quelt_engine_flush(std::uintptr_t engine, std::uint32_t call) {
  const BrowserEngineRef& ref = engine_of(engine);
  start(call, ref, ref->core.flush());
}

EMSCRIPTEN_KEEPALIVE void quelt_engine_mark_read(std::uintptr_t engine, std::uint32_t call, const char* channel_id,
                                                 std::size_t channel_id_size, double seq) {
  const BrowserEngineRef& ref = engine_of(engine);
  start(call, ref, ref->core.mark_read(text_of(channel_id, channel_id_size), integer_from_js(seq)));
}

EMSCRIPTEN_KEEPALIVE void quelt_engine_load_older(std::uintptr_t engine, std::uint32_t call, const char* channel_id,
                                                  std::size_t channel_id_size, double before_seq, double limit) {
  const BrowserEngineRef& ref = engine_of(engine);
  start(
      call, ref,
      ref->core.load_older(text_of(channel_id, channel_id_size), integer_from_js(before_seq), integer_from_js(limit)));
}

EMSCRIPTEN_KEEPALIVE void quelt_engine_apply_event(std::uintptr_t engine, std::uint32_t call, const char* json,
                                                   std::size_t json_size) {
  Result<RealtimeEvent, JsonError> event = parse_realtime_event(std::string_view(json, json_size));
  const BrowserEngineRef& ref = engine_of(engine);
  if (!event) {
    ref->core.frame_lost(std::string_view(json, json_size));
    return reject_text(call, event.error().text());
  }
  start(call, ref, ref->core.apply_event(std::move(*event)));
}

// `json` is an array of the frames' texts.
EMSCRIPTEN_KEEPALIVE void quelt_engine_apply_events(std::uintptr_t engine, std::uint32_t call, const char* json,
                                                    std::size_t json_size) {
  Result<std::vector<std::string>, JsonError> frames =
      read_json_text<std::vector<std::string>>(std::string_view(json, json_size));
  if (!frames) return reject_text(call, frames.error().text());
  const BrowserEngineRef& ref = engine_of(engine);
  start(call, ref, apply_run(ref->core, std::move(*frames)));
}

// The online users are emptied before any task that a later call starts: tasks start in the
// order they were spawned.
EMSCRIPTEN_KEEPALIVE void quelt_engine_clear_presence(std::uintptr_t engine, std::uint32_t call) {
  const BrowserEngineRef& ref = engine_of(engine);
  start(call, ref, ref->core.clear_presence());
}

// Synchronous, so that the hold stands before any frame of the new connection is applied.
EMSCRIPTEN_KEEPALIVE void quelt_engine_hold_positions(std::uintptr_t engine) { engine_of(engine)->core.hold_positions(); }

EMSCRIPTEN_KEEPALIVE void quelt_engine_realtime_ended(std::uintptr_t engine) { engine_of(engine)->core.realtime_ended(); }

EMSCRIPTEN_KEEPALIVE void quelt_engine_set_token(std::uintptr_t engine, const char* token, std::size_t token_size) {
  engine_of(engine)->transport->set_token(std::string_view(token, token_size));
}

// Synchronous: settles `call` before it returns.
EMSCRIPTEN_KEEPALIVE void quelt_engine_state(std::uintptr_t engine, std::uint32_t call) {
  std::string json;
  serialize_engine_snapshot(json, engine_of(engine)->core.state_watch().borrow());
  resolve_text(call, json);
}
}
