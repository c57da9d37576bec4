#pragma once

// Printed beside every figure: the machine is often shared.

#include <sys/sysinfo.h>

#include <cstdio>
#include <fstream>

namespace quelt::host::bench {

inline void print_load() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  std::printf("load average %.2f %.2f %.2f on %d cores\n", one, five, fifteen, get_nprocs());
}

}  // namespace quelt::host::bench
