// A store file damaged between runs: connecting answers the storage error, the engine stays
// unconnected and usable, and nothing crashes.

#include "fault_story.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using quelt::host::Answer;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::start_engine_thread;

class DamagedStore : public quelt::host::testing::FaultStory {
 protected:
  std::filesystem::path store_file() const { return folder_.path() / "quelt-u-alice.sqlite"; }

  // A store written by a real run that has ended: #general synced, one message sent. The
  // run's end closes the store, which folds its write-ahead log back into the file.
  void fill_store() {
    auto app = app_on(folder_.path());
    {
      EngineHandle engine = start_engine_thread(app);
      ASSERT_TRUE(engine_request(engine, connect()).has_value());
      ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
      ASSERT_TRUE(engine_request(
                      engine, EngineCommand::EnqueueMessage{"c-general", quelt::host::testing::text_draft("kept"), {}})
                      .has_value());
    }
    for (int i = 0; i < 500 && app.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(app.use_count(), 1) << "the engine thread did not end";
    ASSERT_FALSE(std::filesystem::exists(store_file().string() + "-wal"));
  }
};

struct Damage {
  const char* name;
  // Leaves the file at `path` damaged.
  void (*apply)(const std::filesystem::path& path);
  const char* error;  // the Connect answer's text
};

void overwrite_with_text(const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
}
void truncate_inside_header(const std::filesystem::path& path) { std::filesystem::resize_file(path, 60); }
// Only the first page (the schema) is left: the tables' pages are gone.
void truncate_after_first_page(const std::filesystem::path& path) { std::filesystem::resize_file(path, 4096); }
void scramble_second_page(const std::filesystem::path& path) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(4096);
  file << std::string(4096, '\xA5');
}

const Damage damages[] = {
    {"not a database", overwrite_with_text, "storage error: file is not a database"},
    {"truncated inside the header", truncate_inside_header, "storage error: database disk image is malformed"},
    {"truncated after the first page", truncate_after_first_page, "storage error: database disk image is malformed"},
    {"a scrambled page", scramble_second_page, "storage error: database disk image is malformed"},
};

TEST_F(DamagedStore, ConnectingAnswersTheStorageErrorAndLeavesTheEngineUsable) {
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::filesystem::remove(store_file());
    fill_store();
    damage.apply(store_file());

    auto app = app_on(folder_.path());
    EngineHandle engine = start_engine_thread(app);
    const Answer<void> connected = engine_request(engine, connect());
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error(), damage.error);
    EXPECT_EQ(*engine_request(engine, EngineCommand::State{}), "null");
    EXPECT_EQ(
        engine_request(engine, EngineCommand::EnqueueMessage{"c-general", quelt::host::testing::text_draft("lost"), {}})
            .error(),
        "not connected");
    // The same thread connects once the file is out of the way.
    std::filesystem::remove(store_file());
    EXPECT_TRUE(engine_request(engine, connect()).has_value());
  }
}

}  // namespace
