/*
 * Parses the argument text once, at construction, and keeps the outcome, so malformed text
 * surfaces only when a key is read. The typed reads all go through member, which settles the
 * object and the key, and then test which JSON type is stored; a string of digits is never turned
 * into a number. Failures come back as finished text that a caller can pass on unchanged.
 */
#include <quelt/host/ipc_args.hpp>

#include <limits>
#include <variant>

namespace quelt::host {

core::JsonFound json_found(const core::JsonValue& value) {
  using core::JsonFound;
  return std::visit(
      [](const auto& data) -> JsonFound {
        using T = std::decay_t<decltype(data)>;
        // Each alternative of the variant needs its own branch: one without would run off the end
        // of the lambda with no value returned.
        if constexpr (std::is_same_v<T, std::nullptr_t>) return JsonFound::null();
        if constexpr (std::is_same_v<T, bool>) return JsonFound::boolean(data);
        if constexpr (std::is_same_v<T, std::uint64_t>) return JsonFound::unsigned_integer(data);
        if constexpr (std::is_same_v<T, std::int64_t>) return JsonFound::signed_integer(data);
        if constexpr (std::is_same_v<T, double>) return JsonFound::floating(data);
        if constexpr (std::is_same_v<T, std::string>) return JsonFound::string(data);
        if constexpr (std::is_same_v<T, core::JsonValue::Array>) return JsonFound::sequence();
        if constexpr (std::is_same_v<T, core::JsonValue::Object>) return JsonFound::map();
      },
      value.data());
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string state_not_managed_text(std::string_view command, std::string_view parameter) {
  return "state not managed for field `" + std::string(parameter) + "` on command `" + std::string(command) + "`";
}

IpcArgs::IpcArgs(std::string_view command, std::string_view args_json)
    : command_(command), parsed_(core::parse_json_value(args_json)) {}

std::string IpcArgs::invalid(std::string_view key, std::string_view reason) const {
  return invalid_args_text(command_, key, reason);
}

// The pointer leads into parsed_, so it must not be used after this object is gone.
IpcResult<const core::JsonValue*> IpcArgs::member(std::string_view key) const {
  if (!parsed_) return core::unexpected(invalid(key, parsed_.error().text()));
  // Checked before the lookup, so that "[1]" is refused as a sequence and not as a missing key.
  if (!parsed_->as_object()) {
    return core::unexpected(invalid(key, core::invalid_type_message(json_found(*parsed_), "a map")));
  }
  const core::JsonValue* value = parsed_->find(key);
  // A key holding null is present: it passes here and fails in the typed read as an invalid type.
  if (!value) return core::unexpected(invalid(key, core::missing_field_message(key)));
  return value;
}

IpcResult<std::string> IpcArgs::text(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::unexpected(std::move(value).error());
  if (const std::string* text = (*value)->as_string()) return *text;
  return core::unexpected(invalid(key, core::invalid_type_message(json_found(**value), "a string")));
}

IpcResult<bool> IpcArgs::flag(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::unexpected(std::move(value).error());
  if (const bool* flag = (*value)->as_bool()) return *flag;
  return core::unexpected(invalid(key, core::invalid_type_message(json_found(**value), "a boolean")));
}

IpcResult<std::int64_t> IpcArgs::signed_integer(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::unexpected(std::move(value).error());
  // Integers arrive as one of two types, so both are tried before refusing.
  if (const std::int64_t* negative = (*value)->as_signed()) return *negative;
  if (const std::uint64_t* number = (*value)->as_unsigned()) {
    // The limit is cast to unsigned to keep the comparison unsigned: 9223372036854775807 passes,
    // while 9223372036854775808 is an invalid value, not an invalid type.
    if (*number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(*number);
    }
    return core::unexpected(invalid(key, core::invalid_value_message(json_found(**value), "i64")));
  }
  // Floating point ends here even when whole: 1e2 is refused as `100.0`.
  return core::unexpected(invalid(key, core::invalid_type_message(json_found(**value), "i64")));
}

IpcResult<std::uint64_t> IpcArgs::unsigned_integer(std::string_view key) const {
  auto value = member(key);
  if (!value) return core::unexpected(std::move(value).error());
  if (const std::uint64_t* number = (*value)->as_unsigned()) return *number;
  // Whatever is stored as signed counts as out of range, with no look at its sign; this relies on
  // the parser storing non-negative integers as unsigned.
  if ((*value)->as_signed()) {
    return core::unexpected(invalid(key, core::invalid_value_message(json_found(**value), "u64")));
  }
  return core::unexpected(invalid(key, core::invalid_type_message(json_found(**value), "u64")));
}

}  // namespace quelt::host
