#pragma once

// BrowserEngine: what a page's WasmEngine holds: the core engine over the IndexedDB store and
// the fetch transport. The page's object and every call still running share it, so a call in
// flight keeps it alive after the page lets go.

#include <memory>
#include <string>

#include <quelt/engine/core_engine.hpp>
#include <quelt/fetch/fetch_transport.hpp>
#include <quelt/indexeddb/indexeddb_store.hpp>

namespace quelt::core {

struct BrowserEngine {
  BrowserEngine(std::unique_ptr<IndexedDbStore> store, std::unique_ptr<FetchTransport> transport, std::string user_id,
                std::string client_id);

  FetchTransport* transport;  // owned by `core`
  CoreEngine core;
};

using BrowserEngineRef = std::shared_ptr<BrowserEngine>;

}  // namespace quelt::core
