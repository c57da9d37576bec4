/*
 * Writes the reply of a download as JSON text, with the key of each field set by a JsonRecord for
 * write_json.
 */
#include <quelt/host/download_result.hpp>
#include <quelt/json/json_writer.hpp>

// Declared ahead of the write_json call, since a specialisation has to come before its first use.
template <>
struct quelt::core::JsonRecord<quelt::host::DownloadResult> {
  using R = quelt::host::DownloadResult;
  static constexpr std::string_view expecting = "struct DownloadResult";
  static constexpr auto keys = std::tuple(required_key("saved", &R::saved), optional_key("staged_path", &R::staged_path),
                                          optional_key("target_uri", &R::target_uri));
};

namespace quelt::host {

std::string download_result_to_json(const DownloadResult& result) {
  std::string out;
  core::write_json(out, result);
  return out;
}

}  // namespace quelt::host
