// The server URL from any text: as the "server-url" setting file's content it gives the
// build's default or a trimmed UTF-8 text, never a crash; typed into set_server_url's
// normalisation it gives an http or https URL without a trailing "/".
#include <quelt/host/server_url.hpp>
#include <quelt/json/utf8.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

const quelt::host::AppFolders& folders() {
  static const quelt::host::AppFolders made = [] {
    auto root = std::filesystem::temp_directory_path() / ("quelt-server-url-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "config");
    return quelt::host::AppFolders{root / "config", root / "data", root / "local"};
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::host;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  {
    std::ofstream file(folders().config_dir / "server-url", std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const std::string initial = initial_server_url(folders(), FixedEnvironment{});
  if (initial != builtin_server_url()) {
    if (initial.empty() || !quelt::core::is_utf8(initial) || text.find(initial) == std::string_view::npos) std::abort();
  }

  auto normalised = normalise_server_url(text);
  if (normalised) {
    if (!normalised->starts_with("http://") && !normalised->starts_with("https://")) std::abort();
    if (normalised->ends_with('/')) std::abort();
  }
  return 0;
}
