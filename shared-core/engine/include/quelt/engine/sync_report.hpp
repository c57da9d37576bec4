#pragma once

#include <cstdint>

namespace quelt::core {

// How a catch-up sync went: channels caught up with one page after the stored position,
// channels whose stored messages were replaced by the latest window, and channels that were
// current already. A channel whose catch-up failed counts in none.
struct SyncReport {
  std::uint32_t differenced = 0;
  std::uint32_t snapshotted = 0;
  std::uint32_t up_to_date = 0;

  bool operator==(const SyncReport&) const = default;
};

}  // namespace quelt::core
