#pragma once

// Reads PEM text as a sequence of sections ("-----BEGIN <label>-----" … "-----END <label>-----").
// Text between sections is ignored.

#include <quelt/base/result.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quelt::core {

struct PemSection {
  std::string label;     // e.g. "CERTIFICATE", "PRIVATE KEY"
  std::string contents;  // the decoded body (DER)
};

// A section that cannot be read: a begin line without its end line, or a body that is not base64.
struct MalformedPem {};

class PemReader {
 public:
  explicit PemReader(std::string_view text) : rest_(text) {}

  // The next section, or none at the end of the text.
  Result<std::optional<PemSection>, MalformedPem> next();

 private:
  std::string_view rest_;
};

}  // namespace quelt::core
