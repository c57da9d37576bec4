#pragma once

// The process environment as the host reads it, behind an interface so that the rules over
// it (which variable wins, what an empty or non-UTF-8 value means) are tested with canned
// values. Values are the raw bytes; callers decide what counts as text.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or none when it is not set. Safe from any thread.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The real environment of this process.
const Environment& process_environment();

// A fixed set of variables, for tests.
class FixedEnvironment final : public Environment {
 public:
  FixedEnvironment() = default;
  explicit FixedEnvironment(std::map<std::string, std::string, std::less<>> values) : values_(std::move(values)) {}
  std::optional<std::string> get(std::string_view name) const override;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace quelt::host
