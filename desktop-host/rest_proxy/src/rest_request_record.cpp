#include <quelt/host/ipc_args.hpp>
#include <quelt/host/rest_request_record.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_writer.hpp>

#include <array>

namespace quelt::host {

namespace {
using core::JsonValue;
using Reason = core::Result<void, std::string>;

std::string type_error(const JsonValue& value, std::string_view expecting) {
  return core::invalid_type_message(json_found(value), expecting);
}

Reason read_text(const JsonValue& value, std::string& out) {
  const std::string* text = value.as_string();
  if (!text) return core::unexpected(type_error(value, "a string"));
  out = *text;
  return {};
}

Reason read_body(const JsonValue& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  if (auto read = read_text(value, text); !read) return read;
  out = std::move(text);
  return {};
}

Reason read_pair(const JsonValue& value, std::pair<std::string, std::string>& out) {
  const JsonValue::Array* items = value.as_array();
  if (!items) return core::unexpected(type_error(value, "a tuple of size 2"));
  if (items->size() < 2) return core::unexpected(core::invalid_length_message(items->size(), "a tuple of size 2"));
  if (auto name = read_text((*items)[0], out.first); !name) return name;
  if (auto text = read_text((*items)[1], out.second); !text) return text;
  if (items->size() > 2)
    return core::unexpected(core::invalid_length_message(items->size(), "fewer elements in array"));
  return {};
}

Reason read_headers(const JsonValue& value, std::vector<std::pair<std::string, std::string>>& out) {
  const JsonValue::Array* items = value.as_array();
  if (!items) return core::unexpected(type_error(value, "a sequence"));
  out.clear();
  for (const JsonValue& item : *items) {
    std::pair<std::string, std::string> pair;
    if (auto read = read_pair(item, pair); !read) return read;
    out.push_back(std::move(pair));
  }
  return {};
}

Reason read_fields(std::array<const JsonValue*, 4> fields, RestRequest& out) {
  if (auto read = read_text(*fields[0], out.method); !read) return read;
  if (auto read = read_text(*fields[1], out.path); !read) return read;
  if (auto read = read_headers(*fields[2], out.headers); !read) return read;
  if (fields[3]) return read_body(*fields[3], out.body);
  return {};
}

constexpr std::array<std::string_view, 3> required_keys{"method", "path", "headers"};

}  // namespace

core::Result<RestRequest, std::string> read_rest_request(const JsonValue& value) {
  RestRequest request;
  std::array<const JsonValue*, 4> fields{};
  if (value.as_object()) {
    for (std::size_t i = 0; i < required_keys.size(); ++i) {
      fields[i] = value.find(required_keys[i]);
      if (!fields[i]) return core::unexpected(core::missing_field_message(required_keys[i]));
    }
    fields[3] = value.find("body");
  } else if (const JsonValue::Array* items = value.as_array()) {
    if (items->size() < 4) {
      return core::unexpected(core::invalid_length_message(items->size(), "struct RestRequest with 4 elements"));
    }
    if (items->size() > 4)
      return core::unexpected(core::invalid_length_message(items->size(), "fewer elements in array"));
    for (std::size_t i = 0; i < 4; ++i) fields[i] = &(*items)[i];
  } else {
    return core::unexpected(type_error(value, "struct RestRequest"));
  }
  if (auto read = read_fields(fields, request); !read) return core::unexpected(std::move(read).error());
  return request;
}

void write_rest_reply(std::string& out, const RestReply& reply) { core::write_json(out, reply); }

}  // namespace quelt::host
