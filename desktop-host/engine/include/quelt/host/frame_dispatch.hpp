#pragma once

// dispatch_text_frame: what becomes of one text frame of the realtime connection.
// - read, typing, reaction, thread_reply, session_revoked: emitted as "engine://<type>" with the
//   frame's JSON object (written anew, members in key order) and not applied;
// - notification: handed to the application's desktop notification, then emitted likewise;
// - presence: emitted, then applied;
// - anything else: applied when it reads as a RealtimeEvent (CoreEngine::apply_event).
// The type is compared exactly. It never fails: unreadable frames, failed emissions and store
// errors are dropped. On the engine thread; `app` and `core` must outlive the task.

#include <quelt/async/task.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/host/app_handle.hpp>

#include <string>

namespace quelt::host {

core::Task<void> dispatch_text_frame(AppHandle& app, core::CoreEngine& core, std::string text);

}  // namespace quelt::host
