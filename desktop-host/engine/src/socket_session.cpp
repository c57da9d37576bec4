#include <quelt/host/socket_session.hpp>

#include <quelt/host/asio_sleep.hpp>
#include <quelt/host/channel.hpp>
#include <quelt/host/client_frames.hpp>
#include <quelt/host/engine_tasks.hpp>
#include <quelt/host/frame_dispatch.hpp>

#include "web_socket_link.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quelt::host {

namespace {

using boost::system::error_code;

// What wakes an open connection: a frame to send, the end of the outstanding read, or the
// frame channel losing its last sender.
struct Outgoing {
  std::string text;
};
struct ReadDone {
  error_code error;
};
struct FramesClosed {};
using Wake = std::variant<Outgoing, ReadDone, FramesClosed>;

// Moves the posted frames into the connection's wake channel, so that a single wait sees them
// and the read's end; the read is never raced and cancelled.
core::Task<void> forward_frames(Receiver<std::string> frames, Sender<Wake> wakes, AsioScheduler& scheduler) {
  for (;;) {
    std::optional<std::string> frame = co_await frames.next(scheduler);
    if (!frame) {
      wakes.send(FramesClosed{});
      co_return;
    }
    wakes.send(Outgoing{std::move(*frame)});
  }
}

struct AbortOnExit {
  core::LocalTask<void> task;
  ~AbortOnExit() { task.abort(); }
};

void read_next(WebSocketLink& link, const Sender<Wake>& wakes) {
  link.start_read([wakes](error_code error) { wakes.send(ReadDone{error}); });
}

// How many applied frames may wait for their rebuild while further frames keep coming: under a
// burst of 1,000 frames a second the state still moves every two seconds, and few cuts leave
// the time to the frames, so that the engine catches up with the burst.
constexpr std::size_t largest_run = 2000;

// Serves the open connection until a Close, a read or send error, or the frame channel closing.
// Frames that come in a run are each applied, and the state is rebuilt once the run ends (or
// reaches largest_run): a burst then costs a rebuild per run, not per frame, so the engine
// keeps up and reads a Close behind the burst soon.
core::Task<void> serve(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core,
                       std::unique_ptr<WebSocketLink> link, Receiver<std::string> frames) {
  auto [wake_sender, wakes] = unbounded_channel<Wake>();
  AbortOnExit forwarder{host->connection->tasks.spawn(forward_frames(std::move(frames), wake_sender, host->scheduler))};
  FrameDispatch dispatch(*host->app, *core, host->scheduler);
  read_next(*link, wake_sender);
  for (;;) {
    std::optional<Wake> wake = co_await wakes.next(host->scheduler);
    if (!wake) break;  // cannot happen while wake_sender lives
    if (const ReadDone* read = std::get_if<ReadDone>(&*wake)) {
      if (read->error) break;
      // Binary messages are dropped; a text is applied to its end before the next read.
      if (std::optional<std::string> text = link->take_message()) {
        co_await dispatch.dispatch_text_frame(std::move(*text));
      }
      read_next(*link, wake_sender);
      if (dispatch.unpublished() == 0) continue;
      bool run_goes_on = dispatch.unpublished() < largest_run;
      if (run_goes_on) {
        // Another wake queued once the reads and timers already due have had their turn: a
        // frame that has reached the socket is then read.
        co_await sleep_for(host->scheduler, std::chrono::milliseconds(0));
        run_goes_on = wakes.ready();
      }
      if (!run_goes_on) co_await dispatch.publish();
    } else if (Outgoing* outgoing = std::get_if<Outgoing>(&*wake)) {
      const error_code written = co_await link->write_text(std::move(outgoing->text));
      if (written) break;
    } else {
      break;
    }
  }
  co_await dispatch.publish();
}

// One open connection: "connected" told to the page, presence cleared, every tracked channel
// subscribed and the activity sent, then its frames served until it ends; the caller reports
// its end.
core::Task<void> run_connection(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core,
                                std::unique_ptr<WebSocketLink> link) {
  emit_connected(*host);
  core->hold_positions();
  core::Result<void> cleared = co_await core->clear_presence();
  static_cast<void>(cleared);
  auto [sender, frames] = unbounded_channel<std::string>();
  host->socket_sender = std::move(sender);
  // Copied right after the sender went in, with no wait between: a channel subscribed at any
  // moment is either in the copy or sent through the new channel.
  const std::vector<std::string> tracked = host->tracked_channels;
  for (const std::string& channel_id : tracked) {
    const error_code sent = co_await link->write_text(subscribe_frame(channel_id));
    static_cast<void>(sent);  // a broken connection shows at the first wait of the service
  }
  const error_code sent = co_await link->write_text(activity_frame(host->watching));
  static_cast<void>(sent);
  co_await serve(std::move(host), std::move(core), std::move(link), std::move(frames));
}

}  // namespace

core::Task<void> socket_session(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core) {
  for (;;) {
    const std::string url = host->socket_url;
    core::Result<std::unique_ptr<WebSocketLink>, std::string> opened = co_await open_web_socket(host->scheduler, url);
    if (opened) {
      co_await run_connection(host, core, std::move(*opened));
      core->realtime_ended();
    }
    emit_disconnected(*host);
    co_await sleep_for(host->scheduler, host->timings.reconnect);
  }
}

void spawn_socket_session(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core) {
  EngineHost& record = *host;
  spawn_connection_task(record, socket_session(std::move(host), std::move(core)));
}

}  // namespace quelt::host
