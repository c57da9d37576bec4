// quelt-desktop: the messenger's desktop program.

#include <quelt/host/run.hpp>

int main(int argc, char** argv) { quelt::host::run(std::vector<std::string>(argv, argv + argc)); }
