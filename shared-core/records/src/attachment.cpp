/*
 * Builds the placeholder for an upload: id and status are set, other members keep their defaults.
 */
#include <quelt/records/attachment.hpp>

#include <utility>

namespace quelt::core {

Attachment new_uploading_attachment(std::string id) {
  Attachment placeholder;
  placeholder.id = std::move(id);
  placeholder.status = "uploading";
  return placeholder;
}

}  // namespace quelt::core
