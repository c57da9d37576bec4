#pragma once

// The trust roots compiled into the program when it is built (see tools/embed_roots.cmake).

#include <span>
#include <string_view>

namespace quelt::core {

// The public web-PKI roots, one PEM certificate each, from the distribution's CA package.
std::span<const std::string_view> builtin_public_roots();

// The program's own root certificate in PEM form; empty unless the build names one.
std::string_view builtin_root_certificate();

}  // namespace quelt::core
