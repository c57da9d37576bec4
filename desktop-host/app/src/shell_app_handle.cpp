#include <quelt/host/shell_app_handle.hpp>

namespace quelt::host {

core::Result<void, std::string> ShellAppHandle::emit(std::string_view event, std::string payload_json) {
  return emit(event, std::move(payload_json), [] {});
}

core::Result<void, std::string> ShellAppHandle::emit(std::string_view event, std::string payload_json,
                                                     std::function<void()> taken) {
  std::lock_guard lock(mutex_);
  if (!app_) return core::unexpected(std::string("the application has ended"));
  return app_->emit(event, std::move(payload_json), std::move(taken));
}

core::Result<std::filesystem::path, std::string> ShellAppHandle::app_data_dir() const {
  if (!folders_) return core::unexpected(folders_.error());
  return folders_->data_dir;
}

void ShellAppHandle::notify_incoming_message(const core::JsonValue& frame) {
  std::lock_guard lock(mutex_);
  if (!app_) return;
  // Shown from the main thread: the focus query and the notification service's call wait
  // there, and the engine thread goes straight on. The main thread's queue ends with the
  // application, so the job never outlives it.
  app_->post([app = app_, notifications = notifications_, frame = frame] {
    host::notify_incoming_message(*app, notifications, frame);
  });
}

void ShellAppHandle::detach() {
  std::lock_guard lock(mutex_);
  app_ = nullptr;
}

}  // namespace quelt::host
