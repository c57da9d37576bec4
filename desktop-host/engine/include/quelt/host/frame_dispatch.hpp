#pragma once

// FrameDispatch: what becomes of the text frames of one realtime connection, in arrival order.
// - read, typing, reaction, thread_reply, session_revoked: emitted as "engine://<type>" with the
//   frame's JSON object (written anew, members in key order) and not applied;
// - notification: handed to the application's desktop notification, then emitted likewise;
// - presence: emitted, then applied;
// - anything else: applied when it reads as a RealtimeEvent (CoreEngine::store_event); a
//   message, edit or deletion that does not read, or a frame whose type does not, holds the
//   positions it may have moved (CoreEngine::frame_lost), so the next sync fetches it.
// The type is compared exactly. Each frame is read once. A frame for the application whose
// objects repeat a key is neither emitted nor applied (which value it means is unclear); it
// holds the positions as one that does not read. An applied frame is published by publish(), which rebuilds the
// engine state once for every frame applied since the last publication: a run of frames that
// came in together costs one rebuild, not one each. A frame emitted to the application first
// publishes what the frames before it changed and lets the jobs already posted (the state
// watcher's) run, so the application hears of the two in their order. Nothing fails:
// unreadable frames, failed emissions and store errors are dropped. On the engine thread, whose
// scheduler is `scheduler`; `app`, `core` and `scheduler` must outlive the dispatch and its tasks.

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/host/app_handle.hpp>
#include <quelt/json/json_value.hpp>

#include <cstddef>
#include <string>

namespace quelt::host {

class FrameDispatch {
 public:
  FrameDispatch(AppHandle& app, core::CoreEngine& core, core::Scheduler& scheduler)
      : app_(&app), core_(&core), scheduler_(&scheduler) {}

  core::Task<void> dispatch_text_frame(std::string text);
  // Publishes what the frames since the last publication changed; nothing when they changed
  // nothing.
  core::Task<void> publish();
  // How many frames applied since the last publication changed the state.
  std::size_t unpublished() const noexcept { return unpublished_; }

 private:
  AppHandle* app_;
  core::CoreEngine* core_;
  core::Scheduler* scheduler_;
  std::size_t unpublished_ = 0;
};

}  // namespace quelt::host
