/*
 * Gathers the generated constants into one AppContext, puts the asset tables behind a shared
 * pointer, and leaves the result in a slot the caller owns.
 */
#include <quelt/host/app_context.hpp>

#include "generated_context.hpp"

namespace quelt::host {

AppContext build_app_context(FrontendAssets assets) {
  return AppContext{generated::shell_config(), std::make_shared<const EmbeddedAssets>(assets),
                    generated::default_window_icon(), generated::package_info(), generated::main_window_capability()};
}

void app_context_thread_main(std::optional<AppContext>& slot, FrontendAssets assets) {
  slot.emplace(build_app_context(assets));
}

}  // namespace quelt::host
