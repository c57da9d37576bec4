/*
 * Runs the shared store cases against InMemoryStore, with the lambda making a new store on each
 * call.
 */
#include <quelt/testing/in_memory_store.hpp>

#include <gtest/gtest.h>

#include <memory>

#include <quelt/testing/store_conformance.hpp>

namespace quelt::core::testing {
namespace {

QUELT_STORE_CONFORMANCE(InMemory, [] { return std::make_unique<InMemoryStore>(); });

}  // namespace
}  // namespace quelt::core::testing
