/*
 * Writes an update offer as JSON by describing its fields to the shared JSON writer.
 */
#include <quelt/host/update_records.hpp>
#include <quelt/json/json_writer.hpp>

// Must stand before update_info_to_json, whose write_json call needs this specialization.
template <>
struct quelt::core::JsonRecord<quelt::host::UpdateInfo> {
  using R = quelt::host::UpdateInfo;
  static constexpr std::string_view expecting = "struct UpdateInfo";
  // The order of this tuple is the order of the keys in the output.
  static constexpr auto keys = std::tuple(required_key("version", &R::version), required_key("url", &R::url),
                                          required_key("sha256", &R::sha256), required_key("size", &R::size));
};

namespace quelt::host {

std::string update_info_to_json(const UpdateInfo& info) {
  std::string out;
  core::write_json(out, info);
  return out;
}

}  // namespace quelt::host
