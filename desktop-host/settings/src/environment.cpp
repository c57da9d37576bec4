/*
 * Reads variables from the process or from a fixed map; both give none for an unset variable and
 * an empty text for one set to nothing, a difference that callers choosing between sources rely
 * on.
 */
#include <quelt/host/environment.hpp>

#include <cstdlib>

namespace quelt::host {

namespace {
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};
}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

std::optional<std::string> FixedEnvironment::get(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quelt::host
