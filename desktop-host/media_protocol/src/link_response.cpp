/*
 * Hands the body to the generic JSON reader, which follows LinkResponse's JsonRecord.
 */
#include <quelt/host/link_response.hpp>

namespace quelt::host {

core::Result<LinkResponse, core::JsonError> parse_link_response(std::string_view body) {
  return core::read_json_bytes<LinkResponse>(body);
}

}  // namespace quelt::host
