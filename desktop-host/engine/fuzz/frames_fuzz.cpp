// Realtime frames as a hostile server could send them (text frames, so valid UTF-8), one frame a
// line, dispatched in order to an engine over a real SQLite store that holds two channels with
// messages, then published as one run: nothing crashes, the store stays readable, and what the
// run published is what a full rebuild of the store gives.
#include <quelt/host/app_handle.hpp>
#include <quelt/host/frame_dispatch.hpp>
#include <quelt/json/utf8.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>
#include <quelt/testing/sample_messages.hpp>
#include <quelt/testing/scripted_transport.hpp>
#include <quelt/testing/taken_once_emitted.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace quelt;

class SilentApp final : public host::AppHandle {
 public:
  core::Result<void, std::string> emit(std::string_view, std::string) override { return {}; }
  core::Result<void, std::string> emit(std::string_view event, std::string payload,
                                       std::function<void()> taken) override {
    return core::testing::taken_once_emitted(emit(event, std::move(payload)), taken);
  }
  core::Result<std::filesystem::path, std::string> app_data_dir() const override {
    return core::unexpected(std::string("no folder"));
  }
  void notify_incoming_message(const core::JsonValue&) override {}
};

std::filesystem::path store_path() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = std::filesystem::temp_directory_path() / ("quelt-frames-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder / "store.sqlite";
}

void remove_store() {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    std::filesystem::remove(store_path().string() + suffix, ignored);
  }
}

template <typename T>
T ran(core::testing::ManualScheduler& scheduler, core::Task<T> task) {
  auto value = core::testing::run_task(scheduler, std::move(task));
  if (!value) std::abort();  // nothing here waits on anything but the store
  return std::move(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  remove_store();
  core::testing::ManualScheduler scheduler;
  auto store = core::SqliteStore::open(store_path().string());
  if (!store) std::abort();
  core::MessageStore& seeded = **store;
  for (const core::Channel& channel : {core::Channel{"c-1", "w", "one", "standard"}, core::Channel{"d-1", "", "bob", "dm"}}) {
    if (!ran(scheduler, seeded.upsert_channel(channel))) std::abort();
    for (std::int64_t seq = 1; seq <= 5; ++seq) {
      if (!ran(scheduler, seeded.upsert_message(core::testing::sample_message(channel.id, seq)))) std::abort();
    }
    if (!ran(scheduler, seeded.set_last_seq(channel.id, 5))) std::abort();
  }
  core::CoreEngine engine(std::move(*store), std::make_unique<core::testing::ScriptedTransport>(scheduler), scheduler,
                          "u-alice", "desktop-1-2");
  if (!ran(scheduler, engine.hydrate())) std::abort();

  SilentApp app;
  host::FrameDispatch frames(app, engine, scheduler);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    // The socket hands on only text frames that are valid UTF-8, as the protocol asks.
    if (!core::is_utf8(line)) continue;
    if (!core::testing::run_task(scheduler, frames.dispatch_text_frame(std::string(line)))) std::abort();
  }
  if (!core::testing::run_task(scheduler, frames.publish())) std::abort();
  const core::EngineSnapshot published = engine.state_watch().borrow();
  if (!ran(scheduler, engine.hydrate())) std::abort();
  if (!(engine.state_watch().borrow() == published)) std::abort();
  return 0;
}
