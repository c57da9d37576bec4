#include <quelt/host/frame_dispatch.hpp>

#include <quelt/async/operation.hpp>
#include <quelt/json/json_writer.hpp>
#include <quelt/records/realtime_event.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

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

// Resumes after the jobs posted so far.
core::Task<void> after_posted_jobs(core::Scheduler& scheduler) {
  core::Operation<bool> turn(scheduler);
  scheduler.post([done = turn.completion()]() mutable { done.complete(true); });
  static_cast<void>(co_await turn);
}

}  // namespace

core::Task<void> FrameDispatch::dispatch_text_frame(std::string text) {
  core::Result<core::JsonValue, core::JsonError> frame = core::parse_json_value(text);
  const core::JsonValue* type = frame ? frame->find("type") : nullptr;
  if (const std::string* name = type ? type->as_string() : nullptr) {
    const bool forwarded = std::find(forwarded_only.begin(), forwarded_only.end(), *name) != forwarded_only.end();
    if ((forwarded || *name == "notification" || *name == "presence") && unpublished_ > 0) {
      co_await publish();
      co_await after_posted_jobs(*scheduler_);
    }
    if (forwarded) {
      forward(*app_, *name, *frame);
      co_return;
    }
    if (*name == "notification") {
      app_->notify_incoming_message(*frame);
      forward(*app_, *name, *frame);
      co_return;
    }
    if (*name == "presence") forward(*app_, *name, *frame);
  }
  core::Result<core::RealtimeEvent, core::JsonError> event = core::parse_realtime_event(text);
  if (!event) {
    core_->frame_lost(text);
    co_return;
  }
  core::Result<bool> stored = co_await core_->store_event(std::move(*event));
  if (stored && *stored) ++unpublished_;
}

core::Task<void> FrameDispatch::publish() {
  if (unpublished_ == 0) co_return;
  unpublished_ = 0;
  core::Result<void> published = co_await core_->hydrate_changes();
  static_cast<void>(published);
}

}  // namespace quelt::host
