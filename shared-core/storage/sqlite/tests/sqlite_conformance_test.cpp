#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/store_conformance.hpp>
#include <quelt/testing/temporary_folder.hpp>

namespace quelt::core::testing {
namespace {

// Each case gets a database file of its own in the program's temporary folder.
std::unique_ptr<MessageStore> open_fresh_store() {
  static TemporaryFolder folder;
  static int opened = 0;
  auto store = SqliteStore::open(folder.file("store-" + std::to_string(++opened) + ".sqlite"));
  if (!store) {
    ADD_FAILURE() << store.error().text();
    return nullptr;
  }
  return std::move(*store);
}

QUELT_STORE_CONFORMANCE(Sqlite, open_fresh_store);

}  // namespace
}  // namespace quelt::core::testing
