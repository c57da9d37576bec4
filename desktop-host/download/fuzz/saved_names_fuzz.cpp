// What a page or another user's file name can make of a save, over any text: the suggested name
// becomes one file name of its own, valid UTF-8, with no separator or NUL, naming a direct child
// of the folder it is saved in, and cleaning it again leaves it as it is; an attachment path is
// fetched from the server only when it starts with "/", and then as the server's URL followed
// by the path. The text is the suggested name and, after its first NUL, the path. Which
// characters the name drops is held by the table tests.
#include <quelt/host/save_attachment.hpp>
#include <quelt/json/utf8.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::host;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view suggested = input.substr(0, split);
  const std::string_view path = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const std::string name = safe_file_name(suggested);
  if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) std::abort();
  if (!quelt::core::is_utf8(name)) std::abort();
  const std::filesystem::path folder("/saved");
  const std::filesystem::path saved = (folder / name).lexically_normal();
  if (saved.parent_path() != folder || saved.filename() != name) std::abort();
  if (safe_file_name(name) != name) std::abort();

  const ServerUrl server("https://chat.example");
  auto url = attachment_url(server, path);
  if (url.has_value() != path.starts_with('/')) std::abort();
  if (url && *url != "https://chat.example" + std::string(path)) std::abort();
  return 0;
}
