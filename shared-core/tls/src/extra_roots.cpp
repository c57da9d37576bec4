/*
 * Collects additional root bundles as PEM text from the built-in certificate and an optional file.
 * load_extra_root_pems does the work from its arguments and returns errors as text;
 * extra_root_pems feeds it the environment and keeps the result for the whole process, so later
 * changes to the variable have no effect.
 */
#include <quelt/process/fatal_stop.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/extra_roots.hpp>

#include <quelt/process/lossy_text.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quelt::core {
namespace {

constexpr std::string_view pem_marker = "-----BEGIN CERTIFICATE-----";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, or errno.
Result<std::string, int> read_file(const char* path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return unexpected(errno);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    // A short count means end of file or a read error; ferror tells them apart after the loop.
    if (got < sizeof buffer) break;
  }
  // EIO stands in when errno is 0, so a failure is not reported with a success code.
  if (std::ferror(file.get())) return unexpected(errno == 0 ? EIO : errno);
  return bytes;
}

}  // namespace

bool has_pem_marker(std::string_view text) { return text.find(pem_marker) != std::string_view::npos; }

Result<std::vector<std::string>, std::string> load_extra_root_pems(std::string_view builtin, const char* extra_file) {
  std::vector<std::string> list;
  if (has_pem_marker(builtin)) list.emplace_back(builtin);
  if (extra_file == nullptr) return list;

  std::string shown = lossy_utf8(extra_file);
  auto bytes = read_file(extra_file);
  if (!bytes) return unexpected("QUELT_EXTRA_CA_FILE: cannot read " + shown + ": " + os_error_text(bytes.error()));
  if (!has_pem_marker(*bytes)) return unexpected("QUELT_EXTRA_CA_FILE: " + shown + " holds no PEM certificate");
  // Compares whole bytes, so the same certificate with one extra newline is kept as a second
  // entry.
  for (const std::string& entry : list) {
    if (entry == *bytes) return list;
  }
  list.push_back(std::move(*bytes));
  return list;
}

const std::vector<std::string>& extra_root_pems() {
  // A function-local static: built once, other threads wait for the first caller.
  static const std::vector<std::string> list = [] {
    auto loaded = load_extra_root_pems(builtin_root_certificate(), std::getenv("QUELT_EXTRA_CA_FILE"));
    // The dereference below relies on fatal_stop not returning.
    if (!loaded) fatal_stop(loaded.error());
    return std::move(*loaded);
  }();
  return list;
}

}  // namespace quelt::core
