#include <quelt/host/frame_dispatch.hpp>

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

}  // namespace

core::Task<void> dispatch_text_frame(AppHandle& app, core::CoreEngine& core, std::string text) {
  core::Result<core::JsonValue, core::JsonError> frame = core::parse_json_value(text);
  const core::JsonValue* type = frame ? frame->find("type") : nullptr;
  if (const std::string* name = type ? type->as_string() : nullptr) {
    if (std::find(forwarded_only.begin(), forwarded_only.end(), *name) != forwarded_only.end()) {
      forward(app, *name, *frame);
      co_return;
    }
    if (*name == "notification") {
      app.notify_incoming_message(*frame);
      forward(app, *name, *frame);
      co_return;
    }
    if (*name == "presence") forward(app, *name, *frame);
  }
  core::Result<core::RealtimeEvent, core::JsonError> event = core::parse_realtime_event(text);
  if (!event) co_return;
  core::Result<void> applied = co_await core.apply_event(std::move(*event));
  static_cast<void>(applied);
}

}  // namespace quelt::host
