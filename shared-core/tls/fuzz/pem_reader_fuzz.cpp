// Reads arbitrary bytes as a PEM bundle into a root store: never crashes, whatever the input.
#include <quelt/tls/pem_reader.hpp>
#include <quelt/tls/root_store.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  quelt::core::PemReader reader(text);
  for (;;) {
    auto section = reader.next();
    if (!section || !*section) break;
  }
  (void)quelt::core::build_root_store({}, std::vector<std::string>{text});
  return 0;
}
