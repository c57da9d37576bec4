// quelt-desktop: the messenger's desktop program.

#include <unistd.h>

#include <cstdio>
#include <quelt/host/run.hpp>

int main(int argc, char** argv) {
  const int code = quelt::host::run(std::vector<std::string>(argv, argv + argc));
  // The detached engine thread may still be at work on the application: end here, without
  // running the destructors it could race with.
  std::fflush(nullptr);
  ::_exit(code);
}
