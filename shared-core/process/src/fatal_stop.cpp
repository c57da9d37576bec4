/*
 * Flushes the error stream explicitly, then ends without running exit handlers or destructors.
 */
#include <quelt/process/fatal_stop.hpp>

#include <cstdio>
#include <cstdlib>

namespace quelt::core {

void fatal_stop(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace quelt::core
