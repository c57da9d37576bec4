#include <quelt/host/engine_commands.hpp>

#include <quelt/host/client_frames.hpp>
#include <quelt/host/engine_tasks.hpp>
#include <quelt/host/socket_session.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/json/json_writer.hpp>
#include <quelt/records/channel.hpp>
#include <quelt/records/engine_snapshot.hpp>
#include <quelt/rest/http_transport.hpp>
#include <quelt/sqlite/sqlite_store.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace quelt::host {

namespace {

using Host = std::shared_ptr<EngineHost>;

constexpr const char* not_connected = "not connected";

// Only a plain file name keeps the store inside the data folder.
bool plain_file_name(std::string_view user_id) {
  return !user_id.empty() && user_id != "." && user_id != ".." &&
         user_id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Why the folder cannot be written (a read-only file system, no permission), or none.
std::optional<std::string> unwritable(const std::filesystem::path& folder) {
  if (::access(folder.c_str(), W_OK) == 0) return std::nullopt;
  const int why = errno;
  if (why != EROFS && why != EACCES && why != EPERM) return std::nullopt;  // the store's open says more
  return std::error_code(why, std::generic_category()).message();
}

template <typename T>
Answer<T> failure(std::string text) {
  return core::unexpected(std::move(text));
}

template <typename T>
Answer<T> answer_of(core::Result<T> result) {
  if (!result) return failure<T>(result.error().text());
  if constexpr (std::is_void_v<T>) {
    return Answer<void>();
  } else {
    return std::move(*result);
  }
}

void send_frame(const EngineHost& host, std::string frame) {
  if (host.socket_sender) host.socket_sender->send(std::move(frame));
}

// The connection's lane of that name, made when no work waits in it.
std::shared_ptr<core::AsyncMutex> lane_of(EngineHost& host, std::string_view lane_name) {
  std::map<std::string, std::shared_ptr<core::AsyncMutex>, std::less<>>& lanes = host.connection->lanes;
  auto found = lanes.find(lane_name);
  if (found == lanes.end()) {
    found = lanes.emplace(std::string(lane_name), std::make_shared<core::AsyncMutex>(host.scheduler)).first;
  }
  return found->second;
}

// Drops the lane when nothing else waits in it: the map's reference and the caller's are then
// all there is.
void leave_lane(EngineHost& host, std::string_view lane_name, std::shared_ptr<core::AsyncMutex> lane) {
  if (lane.use_count() > 2) return;
  std::map<std::string, std::shared_ptr<core::AsyncMutex>, std::less<>>& lanes = host.connection->lanes;
  // Only this lane: a name may stand for a newer one by now.
  if (auto found = lanes.find(lane_name); found != lanes.end() && found->second == lane) lanes.erase(found);
}

// A command's server work, beside the command loop: it first waits for its lane, so that the
// commands on the same data reach the server and the store in the order they came.
core::Task<void> in_lane(Host host, std::string lane_name, std::shared_ptr<core::AsyncMutex> lane,
                         core::Task<void> work) {
  {
    core::AsyncMutex::Guard turn = co_await lane->lock();
    co_await work;
  }
  leave_lane(*host, lane_name, std::move(lane));
}

// Starts the work on the engine thread's next wait, as one of the connection's tasks (a reset
// aborts it, its reply then reaching the waiting side as dropped).
void spawn_server_work(Host host, std::string lane_name, core::Task<void> work) {
  std::shared_ptr<core::AsyncMutex> lane = lane_of(*host, lane_name);
  EngineHost& record = *host;
  spawn_connection_task(record, in_lane(std::move(host), std::move(lane_name), std::move(lane), std::move(work)));
}

constexpr const char* sync_lane = "sync";
constexpr const char* outbox_lane = "outbox";
std::string channel_lane(std::string_view channel_id) { return "channel:" + std::string(channel_id); }

core::Task<void> sync_and_answer(std::shared_ptr<core::CoreEngine> engine, Reply<void> reply) {
  core::Result<core::SyncReport> synced = co_await engine->sync();
  reply.send(synced ? Answer<void>() : failure<void>(synced.error().text()));
}

// One sync for everyone who asks while it is queued or under way: its outcome answers them all.
core::Task<void> shared_sync(Host host, std::shared_ptr<core::CoreEngine> engine,
                             std::shared_ptr<EngineHost::SharedSync> joined) {
  core::Result<core::SyncReport> synced = co_await engine->sync();
  if (host->sync_in_flight == joined) host->sync_in_flight.reset();
  for (Reply<void>& reply : joined->replies) {
    reply.send(synced ? Answer<void>() : failure<void>(synced.error().text()));
  }
}

}  // namespace

void join_sync(Host host, std::shared_ptr<core::CoreEngine> engine, std::optional<Reply<void>> reply) {
  if (!host->sync_in_flight) {
    host->sync_in_flight = std::make_shared<EngineHost::SharedSync>();
    spawn_server_work(host, sync_lane, shared_sync(host, std::move(engine), host->sync_in_flight));
  }
  if (reply) host->sync_in_flight->replies.push_back(std::move(*reply));
}

core::Task<void> joined_sync(Host host, std::shared_ptr<core::CoreEngine> engine) {
  std::shared_ptr<core::AsyncMutex> lane = lane_of(*host, sync_lane);
  join_sync(host, std::move(engine), std::nullopt);
  {
    // The lane is free once the sync joined, and whatever was queued before it, has ended.
    core::AsyncMutex::Guard after = co_await lane->lock();
  }
  leave_lane(*host, sync_lane, std::move(lane));
}

namespace {

core::Task<void> flush_and_answer(std::shared_ptr<core::CoreEngine> engine, Reply<void> reply) {
  core::Result<void> flushed = co_await engine->flush();
  reply.send(answer_of(std::move(flushed)));
}

// A stored message's answer, its client message id: given when its outbox run ends, or when a
// reset aborts the run, since the message stays stored and a later flush sends it. A page told
// otherwise would offer to send it again.
class StoredAnswer {
 public:
  StoredAnswer(std::string client_msg_id, Reply<std::string> reply)
      : client_msg_id_(std::move(client_msg_id)), reply_(std::move(reply)) {}
  StoredAnswer(StoredAnswer&&) noexcept = default;
  StoredAnswer& operator=(StoredAnswer&&) = delete;
  StoredAnswer(const StoredAnswer&) = delete;
  StoredAnswer& operator=(const StoredAnswer&) = delete;
  ~StoredAnswer() { send(); }

  void send() { reply_.send(std::move(client_msg_id_)); }  // once: a sent reply ignores the rest

 private:
  std::string client_msg_id_;
  Reply<std::string> reply_;
};

// A failed send shows in the message's stored status, not in the answer.
core::Task<void> send_and_answer(std::shared_ptr<core::CoreEngine> engine, StoredAnswer answer) {
  core::Result<void> flushed = co_await engine->flush();
  static_cast<void>(flushed);
  answer.send();
}

core::Task<void> mark_read_and_answer(std::shared_ptr<core::CoreEngine> engine, std::string channel_id,
                                      std::int64_t seq, Reply<void> reply) {
  core::Result<void> marked = co_await engine->mark_read(std::move(channel_id), seq);
  reply.send(answer_of(std::move(marked)));
}

core::Task<void> load_older_and_answer(std::shared_ptr<core::CoreEngine> engine, std::string channel_id,
                                       std::int64_t before_seq, std::int64_t limit, Reply<std::uint64_t> reply) {
  core::Result<std::uint64_t> loaded = co_await engine->load_older(std::move(channel_id), before_seq, limit);
  reply.send(answer_of(std::move(loaded)));
}

// Where the damaged store now lies and how many of its unsent messages the fresh one holds.
void emit_store_set_aside(AppHandle& app, const std::string& where, std::size_t carried_over) {
  std::string payload;
  core::JsonObjectWriter object = core::begin_json_object(payload);
  core::write_string_field(object, "set_aside", where);
  core::write_number_field(object, "carried_over", static_cast<std::int64_t>(carried_over));
  core::write_json_bytes(payload, "}");
  core::Result<void, std::string> emitted = app.emit("engine://store_set_aside", std::move(payload));
  static_cast<void>(emitted);
}

struct Connection {
  std::shared_ptr<core::CoreEngine> core;
  core::HttpTransport* transport;  // inside `core`
};

// What a Connect opens before the engine is published: the user's store (set aside and made
// afresh when damaged), the REST transport and the core engine, with the channel list read and
// hydrated; or the error text. tracked_channels is replaced once the channel list has been read.
core::Task<Answer<Connection>> open_connection(Host host, EngineCommand::Connect request) {
  using Opened = Answer<Connection>;
  core::Result<std::filesystem::path, std::string> folder = host->app->app_data_dir();
  if (!folder) co_return Opened(core::unexpected("no app data dir: " + folder.error()));
  std::error_code created;
  std::filesystem::create_directories(*folder, created);
  if (created) co_return Opened(core::unexpected(created.message()));
  // A folder that cannot be written would show only as SQLite's open or I/O error.
  if (std::optional<std::string> refused = unwritable(*folder)) {
    co_return Opened(core::unexpected("data folder cannot be written: " + folder->string() + " (" + *refused + ")"));
  }
  if (!plain_file_name(request.user_id)) co_return Opened(core::unexpected(std::string("invalid user id")));
  // Absolute, so that SQLite never reads it as a URI.
  const std::filesystem::path path = std::filesystem::absolute(*folder) / ("quelt-" + request.user_id + ".sqlite");
  // A damaged store is set aside and a fresh one made: it holds a copy of the server's data and
  // the unsent messages, which are carried over where they still read.
  core::Result<core::SqliteStore::Opened> store = core::SqliteStore::open_setting_damage_aside(path.string());
  if (!store) co_return Opened(core::unexpected(store.error().text()));
  if (store->set_aside) emit_store_set_aside(*host->app, *store->set_aside, store->carried_over);

  auto http = std::make_unique<core::HttpTransport>(request.server_url, core::http_client(), request.token,
                                                    host->scheduler);
  core::HttpTransport* http_transport = http.get();
  auto engine = std::make_shared<core::CoreEngine>(std::move(store->store), std::move(http), host->scheduler,
                                                   request.user_id, make_client_id());

  core::Result<std::vector<core::Channel>, core::JsonError> channels = core::parse_channel_list(request.channels_json);
  if (!channels) co_return Opened(core::unexpected(channels.error().text()));
  host->tracked_channels.clear();
  for (const core::Channel& channel : *channels) host->tracked_channels.push_back(channel.id);

  core::Result<void> hydrated = co_await engine->hydrate_channels(std::move(*channels));
  if (!hydrated) co_return Opened(core::unexpected(hydrated.error().text()));
  co_return Opened(Connection{std::move(engine), http_transport});
}

core::Task<void> handle(Host host, EngineCommand::Connect request) {
  reset_engine(*host);
  Reply<void> reply = std::move(request.reply);
  const std::string server_url = request.server_url;
  const std::string token = request.token;
  Answer<Connection> opened = co_await open_connection(host, std::move(request));
  if (!opened) {
    reply.send(failure<void>(std::move(opened).error()));
    co_return;
  }
  std::shared_ptr<core::CoreEngine> engine = opened->core;
  host->server_url = server_url;
  host->socket_url = build_socket_url(server_url, token);
  host->core = engine;
  host->transport = opened->transport;
  host->connection.emplace(host->scheduler);
  spawn_state_watcher(*host, engine);
  spawn_socket_session(host, engine);
  spawn_periodic_task(host, engine);
  join_sync(host, engine, std::nullopt);
  reply.send(Answer<void>());
}

core::Task<void> handle(Host host, EngineCommand::Disconnect request) {
  reset_engine(*host);
  request.reply.send(Answer<void>());
  co_return;
}

// The channels are stored at once; the sync that follows waits in its lane.
core::Task<void> handle(Host host, EngineCommand::TrackChannels request) {
  std::shared_ptr<core::CoreEngine> engine = current_core(*host);
  if (!engine) {
    request.reply.send(failure<void>(not_connected));
    co_return;
  }
  core::Result<std::vector<core::Channel>, core::JsonError> channels = core::parse_channel_list(request.channels_json);
  if (!channels) {
    request.reply.send(failure<void>(channels.error().text()));
    co_return;
  }
  core::Result<void> hydrated = co_await engine->hydrate_channels(std::move(*channels));
  if (!hydrated) {
    request.reply.send(answer_of(std::move(hydrated)));
    co_return;
  }
  spawn_server_work(host, sync_lane, sync_and_answer(std::move(engine), std::move(request.reply)));
}

// The initial sync, or one the page asked for, answers this one too when it is still in flight.
core::Task<void> handle(Host host, EngineCommand::Sync request) {
  std::shared_ptr<core::CoreEngine> engine = current_core(*host);
  if (!engine) {
    request.reply.send(failure<void>(not_connected));
    co_return;
  }
  join_sync(std::move(host), std::move(engine), std::move(request.reply));
}

core::Task<void> handle(Host host, EngineCommand::Flush request) {
  std::shared_ptr<core::CoreEngine> engine = current_core(*host);
  if (!engine) {
    request.reply.send(failure<void>(not_connected));
    co_return;
  }
  spawn_server_work(host, outbox_lane, flush_and_answer(std::move(engine), std::move(request.reply)));
}

// Stored and published at once, so the page shows it as sending while the server is slow; the
// answer follows its outbox run, and is the client message id however the run ends.
core::Task<void> handle(Host host, EngineCommand::EnqueueMessage request) {
  std::shared_ptr<core::CoreEngine> engine = current_core(*host);
  if (!engine) {
    request.reply.send(failure<std::string>(not_connected));
    co_return;
  }
  core::Result<std::string> enqueued = co_await engine->enqueue_message(request.channel_id, std::move(request.draft));
  if (!enqueued) {
    request.reply.send(answer_of(std::move(enqueued)));
    co_return;
  }
  spawn_server_work(host, outbox_lane,
                    send_and_answer(std::move(engine), StoredAnswer(std::move(*enqueued), std::move(request.reply))));
}

core::Task<void> handle(Host host, EngineCommand::MarkRead request) {
  std::shared_ptr<core::CoreEngine> engine = current_core(*host);
  if (!engine) {
    request.reply.send(failure<void>(not_connected));
    co_return;
  }
  std::string lane = channel_lane(request.channel_id);
  spawn_server_work(
      host, std::move(lane),
      mark_read_and_answer(std::move(engine), std::move(request.channel_id), request.seq, std::move(request.reply)));
}

core::Task<void> handle(Host host, EngineCommand::LoadOlder request) {
  std::shared_ptr<core::CoreEngine> engine = current_core(*host);
  if (!engine) {
    request.reply.send(failure<std::uint64_t>(not_connected));
    co_return;
  }
  std::string lane = channel_lane(request.channel_id);
  spawn_server_work(host, std::move(lane),
                    load_older_and_answer(std::move(engine), std::move(request.channel_id), request.before_seq,
                                          request.limit, std::move(request.reply)));
}

core::Task<void> handle(Host host, EngineCommand::State request) {
  std::shared_ptr<core::CoreEngine> engine = current_core(*host);
  if (!engine) {
    request.reply.send(std::string("null"));
    co_return;
  }
  // The writer cannot fail, so neither can State once connected.
  std::string text;
  core::serialize_engine_snapshot(text, engine_state_snapshot(*engine));
  request.reply.send(std::move(text));
}

core::Task<void> handle(Host host, EngineCommand::SendFrame request) {
  send_frame(*host, std::move(request.text));
  co_return;
}

core::Task<void> handle(Host host, EngineCommand::Subscribe request) {
  std::vector<std::string>& tracked = host->tracked_channels;
  if (std::find(tracked.begin(), tracked.end(), request.channel_id) == tracked.end()) {
    tracked.push_back(request.channel_id);
  }
  send_frame(*host, subscribe_frame(request.channel_id));
  co_return;
}

core::Task<void> handle(Host host, EngineCommand::SetToken request) {
  if (host->transport) host->transport->set_token(request.token);
  if (!host->server_url.empty()) host->socket_url = build_socket_url(host->server_url, request.token);
  co_return;
}

core::Task<void> handle(Host host, EngineCommand::Activity request) {
  host->watching = request.watching;
  send_frame(*host, activity_frame(request.watching));
  co_return;
}

}  // namespace

core::Task<void> handle_engine_command(std::shared_ptr<EngineHost> host, EngineCommand command) {
  core::Task<void> step = std::visit(
      [&host](auto& request) { return handle(std::move(host), std::move(request)); }, command.value);
  co_await step;
}

void reset_engine(EngineHost& host) {
  host.connection.reset();
  host.sync_in_flight.reset();
  host.core.reset();
  host.transport = nullptr;
  host.socket_sender.reset();
  host.tracked_channels.clear();
  host.was_disconnected = false;
}

}  // namespace quelt::host
