#include <quelt/host/download_result.hpp>
#include <quelt/json/json_writer.hpp>

namespace quelt::host {

std::string download_result_to_json(const DownloadResult& result) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_bool_field(object, "saved", result.saved);
  core::write_optional_string_field(object, "staged_path", result.staged_path);
  core::write_optional_string_field(object, "target_uri", result.target_uri);
  core::write_json_bytes(out, "}");
  return out;
}

}  // namespace quelt::host
