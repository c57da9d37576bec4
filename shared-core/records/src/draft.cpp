/*
 * Reads a draft with the generic reader, guided by JsonRecord<Draft>.
 */
#include <quelt/records/draft.hpp>

namespace quelt::core {

Result<Draft, JsonError> deserialize_draft(std::string_view text) { return read_json_text<Draft>(text); }

}  // namespace quelt::core
