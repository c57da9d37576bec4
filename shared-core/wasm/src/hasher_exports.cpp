// The C face of Sha256Hasher (shared-core.js): the page owns each hasher through its pointer
// until finish or free.

#include <cstdint>
#include <span>

#include <emscripten/emscripten.h>

#include <quelt/wasm/page_settle.hpp>
#include <quelt/wasm/sha256_hasher.hpp>

using quelt::core::Sha256Hasher;

namespace {
Sha256Hasher* hasher_of(std::uintptr_t handle) { return reinterpret_cast<Sha256Hasher*>(handle); }
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uintptr_t quelt_hasher_new() { return reinterpret_cast<std::uintptr_t>(new Sha256Hasher()); }

EMSCRIPTEN_KEEPALIVE void quelt_hasher_update(std::uintptr_t hasher, const std::uint8_t* bytes, std::size_t size) {
  hasher_of(hasher)->update(std::span<const std::uint8_t>(bytes, size));
}

// Settles `call` with the hexadecimal digest and releases the hasher.
EMSCRIPTEN_KEEPALIVE void quelt_hasher_finish(std::uintptr_t hasher, std::uint32_t call) {
  Sha256Hasher* spent = hasher_of(hasher);
  quelt::core::resolve_text(call, quelt::core::hex_digest(spent->finish()));
  delete spent;
}

EMSCRIPTEN_KEEPALIVE void quelt_hasher_free(std::uintptr_t hasher) { delete hasher_of(hasher); }
}
