#pragma once

// The program's extra trusted root bundles: its own built-in root certificate and the PEM file
// named by QUELT_EXTRA_CA_FILE. Both the HTTP client and the WebSocket trust them.

#include <quelt/base/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {

// True when `text` holds "-----BEGIN CERTIFICATE-----" anywhere.
bool has_pem_marker(std::string_view text);

// Builds the list: `builtin` when it holds the PEM marker, then the bytes of the file at
// `extra_file` (when not null) unless an entry already has exactly those bytes. Only the marker is
// checked here. The error is the set-up failure text.
Result<std::vector<std::string>, std::string> load_extra_root_pems(std::string_view builtin, const char* extra_file);

// The process-wide list, built on first use from builtin_root_certificate() and the environment;
// a failure ends the program (fatal_stop).
const std::vector<std::string>& extra_root_pems();

}  // namespace quelt::core
