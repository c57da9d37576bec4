#include <quelt/host/large_blocks.hpp>

#include <malloc.h>

namespace quelt::host {

void return_large_blocks_to_system() {
  // Setting the threshold also stops the C library from raising it.
  constexpr int threshold = 128 * 1024;
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, threshold));
}

}  // namespace quelt::host
