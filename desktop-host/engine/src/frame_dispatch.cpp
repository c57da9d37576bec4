/*
 * Routes each text frame from the socket to the web view, to the core's store, or to both, as a
 * presence frame is. Stored changes are only counted at first, and publish() rebuilds the state
 * for the whole run, so the caller must call it when a run ends. A forwarded frame forces that
 * rebuild early, to keep the page's events in order.
 */
#include <quelt/host/frame_dispatch.hpp>

#include <quelt/async/operation.hpp>
#include <quelt/json/json_content.hpp>
#include <quelt/json/json_writer.hpp>
#include <quelt/records/realtime_event.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <variant>

namespace quelt::host {

namespace {

// Frames that only the web view acts on.
constexpr std::array<std::string_view, 5> forwarded_only = {"read", "typing", "reaction", "thread_reply",
                                                            "session_revoked"};

void forward(AppHandle& app, const std::string& type, const core::JsonValue& frame) {
  std::string payload;
  core::write_json_value(payload, frame);
  core::Result<void, std::string> emitted = app.emit("engine://" + type, std::move(payload));
  static_cast<void>(emitted);
}

// The text of an object frame's one "type", or "" (not an object, no "type" or more than one,
// or not a text).
std::string frame_type(const core::JsonContent& frame) {
  const auto* entries = std::get_if<core::JsonContent::Object>(&frame.data);
  if (entries == nullptr) return {};
  const std::string* type = nullptr;
  for (const core::JsonContent::Member& entry : *entries) {
    if (entry.first != "type") continue;
    // With two "type" entries neither is trusted to win, so the frame counts as having none.
    if (type != nullptr) return {};
    type = std::get_if<std::string>(&entry.second.data);
    // Leaving at once matters: a null kept here would let a second, textual "type" pass as the
    // only one.
    if (type == nullptr) return {};
  }
  return type != nullptr ? *type : std::string();
}

// Resumes after the jobs posted so far.
core::Task<void> after_posted_jobs(core::Scheduler& scheduler) {
  // The completion is posted behind the jobs already queued, so the wait ends after they have run.
  core::Operation<bool> turn(scheduler);
  scheduler.post([done = turn.completion()]() mutable { done.complete(true); });
  static_cast<void>(co_await turn);
}

}  // namespace

core::Task<void> FrameDispatch::dispatch_text_frame(std::string text) {
  core::Result<core::JsonContent, core::JsonError> frame = core::parse_json_content(text);
  if (!frame) {
    core_->frame_lost(text);
    co_return;
  }
  const std::string type = frame_type(*frame);
  const bool forwarded = std::find(forwarded_only.begin(), forwarded_only.end(), type) != forwarded_only.end();
  // An empty or unlisted type skips this block and goes straight to the event reader.
  if (forwarded || type == "notification" || type == "presence") {
    core::Result<core::JsonValue, core::JsonError> passed_on =
        core::json_value_from_content(type == "presence" ? core::JsonContent(*frame) : std::move(*frame));
    if (!passed_on) {
      core_->frame_lost(text);
      co_return;
    }
    // Earlier frames are published first, and the extra turn lets tasks woken by that rebuild run
    // before this frame is emitted.
    if (unpublished_ > 0) {
      co_await publish();
      co_await after_posted_jobs(*scheduler_);
    }
    if (forwarded) {
      forward(*app_, type, *passed_on);
      co_return;
    }
    if (type == "notification") {
      app_->notify_incoming_message(*passed_on);
      forward(*app_, type, *passed_on);
      co_return;
    }
    forward(*app_, type, *passed_on);
  }
  core::Result<core::RealtimeEvent, core::JsonError> event = core::read_realtime_event(std::move(*frame));
  if (!event) {
    core_->frame_lost(text);
    co_return;
  }
  core::Result<bool> stored = co_await core_->store_event(std::move(*event));
  // Frames that failed to store or reported false call for no rebuild.
  if (stored && *stored) ++unpublished_;
}

core::Task<void> FrameDispatch::publish() {
  if (unpublished_ == 0) co_return;
  // Cleared before the wait, so that whatever is counted during the rebuild stays due for the next
  // one.
  unpublished_ = 0;
  core::Result<void> published = co_await core_->hydrate_changes();
  static_cast<void>(published);
}

}  // namespace quelt::host
