/*
 * Sets up the engine that the page's calls share.
 */
#include "browser_engine.hpp"

#include <utility>

#include <quelt/js_bridge/js_scheduler.hpp>

namespace quelt::core {

// `transport` is declared before `core`, so the pointer is read before the move empties the
// parameter.
BrowserEngine::BrowserEngine(std::unique_ptr<IndexedDbStore> store, std::unique_ptr<FetchTransport> transport,
                             std::string user_id, std::string client_id)
    : transport(transport.get()),
      core(std::move(store), std::move(transport), js_scheduler(), std::move(user_id), std::move(client_id)) {}

}  // namespace quelt::core
