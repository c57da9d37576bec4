#pragma once

// The behaviours every MessageStore shares, as one parameterised suite. A store's tests
// instantiate it with a way to open a fresh, empty store, where the suite's name is visible
// unqualified (gtest pastes it into names):
//
//   using quelt::core::testing::MessageStoreConformance;
//   QUELT_STORE_CONFORMANCE(Sqlite, [] { return open_temporary_store(); });
//
// and each behaviour of the table runs as its own test case against it.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quelt/engine/message_store.hpp>
#include <quelt/testing/result_runner.hpp>

namespace quelt::core::testing {

using StoreOpener = std::function<std::unique_ptr<MessageStore>()>;

struct StoreBehaviour {
  std::string name;
  std::function<void(MessageStore&, ResultRunner&)> check;
};

// One behaviour against one kind of store.
struct StoreCase {
  StoreOpener open;
  StoreBehaviour behaviour;
};

// Every behaviour of the table against the stores that `open` makes.
std::vector<StoreCase> store_cases(StoreOpener open);

class MessageStoreConformance : public ::testing::TestWithParam<StoreCase> {};

std::string store_case_name(const ::testing::TestParamInfo<StoreCase>& info);
void PrintTo(const StoreCase& store_case, std::ostream* out);

}  // namespace quelt::core::testing

#define QUELT_STORE_CONFORMANCE(prefix, opener)                                              \
  INSTANTIATE_TEST_SUITE_P(prefix, MessageStoreConformance,                                  \
                           ::testing::ValuesIn(::quelt::core::testing::store_cases(opener)), \
                           ::quelt::core::testing::store_case_name)
