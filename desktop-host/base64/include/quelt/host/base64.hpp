#pragma once

// Base64 of RFC 4648 section 4: the standard alphabet, "=" padding, no line breaks. The
// decoder is strict: no white space, complete padding, and the unused low bits of the last
// symbol must be zero. Its failures are the texts the REST proxy passes on:
//   "Invalid symbol <byte>, offset <n>."       a byte outside the alphabet, or "=" too early
//   "Invalid input length: <n>"                 the symbols cannot make whole bytes
//   "Invalid last symbol <byte>, offset <n>."   the last symbol carries bits beyond the data
//   "Invalid padding"                            padding missing, short or too long

#include <string>
#include <string_view>

#include <quelt/base/result.hpp>

namespace quelt::host {

// Appends the padded encoding of `bytes`.
void base64_encode(std::string& out, std::string_view bytes);
std::string base64_encode(std::string_view bytes);

core::Result<std::string, std::string> base64_decode(std::string_view text);

}  // namespace quelt::host
