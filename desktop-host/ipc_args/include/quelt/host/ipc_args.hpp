#pragma once

// IpcArgs: the strict reader of one IPC call's argument object. A command reads its keys in
// the order of its parameters and stops at the first failure, whose text names the key and
// the command and ends with the JSON reader's reason. Keys a command does not read (extra
// ones, or the names of injected parameters) are ignored.

#include <cstdint>
#include <string>
#include <string_view>

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_value.hpp>

namespace quelt::host {

template <typename T>
using IpcResult = core::Result<T, std::string>;

class IpcArgs {
 public:
  IpcArgs(std::string_view command, std::string_view args_json);

  // A JSON string.
  IpcResult<std::string> text(std::string_view key) const;
  // true or false.
  IpcResult<bool> flag(std::string_view key) const;
  // A JSON number without fraction or exponent, in the type's range.
  IpcResult<std::int64_t> signed_integer(std::string_view key) const;
  IpcResult<std::uint64_t> unsigned_integer(std::string_view key) const;
  // A record: the key's value as its reader takes it; the reader's failure text is the reason.
  template <typename Record, typename Reader>
  IpcResult<Record> record(std::string_view key, Reader read) const {
    auto value = member(key);
    if (!value) return core::unexpected(std::move(value).error());
    auto read_value = read(**value);
    if (!read_value) return core::unexpected(invalid(key, read_value.error()));
    return std::move(*read_value);
  }

  const std::string& command() const noexcept { return command_; }

 private:
  // The key's value, or the invalid-arguments text when the object or the key is missing.
  IpcResult<const core::JsonValue*> member(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view reason) const;

  std::string command_;
  core::Result<core::JsonValue, core::JsonError> parsed_;
};

// The value as the JSON reader's messages name it ("invalid type: <found>, expected …").
core::JsonFound json_found(const core::JsonValue& value);

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
// "state not managed for field `<parameter>` on command `<command>`"
std::string state_not_managed_text(std::string_view command, std::string_view parameter);

}  // namespace quelt::host
