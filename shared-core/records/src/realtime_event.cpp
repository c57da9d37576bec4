/*
 * Turns a realtime frame into the variant its tag names, in two steps: find the tag and keep the
 * rest as buffered content, then read that content as the chosen variant. Text frames are split
 * while they are parsed, and frames already buffered have the tag taken out of them. Both paths
 * end in the same table of readers, indexed by the tag's position in `Event::tags`. The tags, the
 * variant alternatives and the readers must therefore stay in one order.
 */
#include <quelt/json/json_content.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/json/json_source.hpp>
#include <quelt/records/realtime_event.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

namespace quelt::core {

using Event = RealtimeEvent;

// These tables also fix the array form, where the values after the tag are read by position:
// `["typing","c1","u1"]` gives channel "c1" and user "u1". There is no table for Event::Message,
// whose content is read as a MessageEvent.
template <>
struct JsonRecord<Event::MessageEdited> {
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::MessageEdited";
  static constexpr auto keys = std::tuple(
      required_key("message_id", &Event::MessageEdited::message_id),
      required_key("channel_id", &Event::MessageEdited::channel_id), required_key("seq", &Event::MessageEdited::seq),
      required_key("body", &Event::MessageEdited::body), required_key("edited_at", &Event::MessageEdited::edited_at));
};

template <>
struct JsonRecord<Event::MessageDeleted> {
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::MessageDeleted";
  static constexpr auto keys = std::tuple(required_key("message_id", &Event::MessageDeleted::message_id),
                                          required_key("channel_id", &Event::MessageDeleted::channel_id),
                                          required_key("seq", &Event::MessageDeleted::seq));
};

template <>
struct JsonRecord<Event::Typing> {
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::Typing";
  static constexpr auto keys = std::tuple(required_key("channel_id", &Event::Typing::channel_id),
                                          required_key("user_id", &Event::Typing::user_id));
};

template <>
struct JsonRecord<Event::Reaction> {
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::Reaction";
  static constexpr auto keys = std::tuple(
      required_key("channel_id", &Event::Reaction::channel_id),
      required_key("message_id", &Event::Reaction::message_id), required_key("user_id", &Event::Reaction::user_id),
      required_key("emoji", &Event::Reaction::emoji), required_key("added", &Event::Reaction::added));
};

template <>
struct JsonRecord<Event::Presence> {
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::Presence";
  static constexpr auto keys =
      std::tuple(required_key("user_id", &Event::Presence::user_id), required_key("online", &Event::Presence::online));
};

// The first four keys are required; the media details may be left out and then stay empty.
template <>
struct JsonRecord<Event::AttachmentUpdated> {
  using A = Event::AttachmentUpdated;
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::AttachmentUpdated";
  static constexpr auto keys = std::tuple(
      required_key("attachment_id", &A::attachment_id), required_key("channel_id", &A::channel_id),
      required_key("kind", &A::kind), required_key("status", &A::status), optional_defaulted_key("width", &A::width),
      optional_defaulted_key("height", &A::height), optional_defaulted_key("duration_ms", &A::duration_ms),
      optional_defaulted_key("waveform", &A::waveform), optional_defaulted_key("thumb", &A::thumb),
      optional_defaulted_key("failed_reason", &A::failed_reason));
};

template <>
struct JsonRecord<Event::Ack> {
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::Ack";
  static constexpr auto keys = std::tuple(
      required_key("client_msg_id", &Event::Ack::client_msg_id), required_key("message_id", &Event::Ack::message_id),
      required_key("channel_id", &Event::Ack::channel_id), required_key("seq", &Event::Ack::seq));
};

template <>
struct JsonRecord<Event::Error> {
  static constexpr std::string_view expecting = "struct variant RealtimeEvent::Error";
  static constexpr auto keys = std::tuple(required_key("message", &Event::Error::message));
};

namespace {

// Named in the error for a frame that is neither an object nor an array.
constexpr std::string_view union_expecting = "internally tagged enum RealtimeEvent";
constexpr std::string_view tag_key = "type";

// The tag value where it stands: the index of the variant it names.
template <typename Source>
Result<std::size_t, JsonError> read_tag(Source& source) {
  auto name = source.read_string_view("variant identifier");
  if (!name) return unexpected(std::move(name).error());
  // The position in `tags` is the result, so "typing" gives 3, which later selects both the
  // alternative and its reader.
  const std::optional<std::size_t> tag = find_json_name(Event::tags, *name);
  if (!tag) return unexpected(source.error(unknown_variant_message(*name, Event::tags)));
  return *tag;
}

struct TaggedContent {
  std::size_t tag = 0;
  JsonContent content;  // the entries beside the tag, or the values after it
};

// The tag may stand anywhere among the keys, so the other entries are buffered until the object
// ends and the variant is known.
Result<TaggedContent, JsonError> read_object_frame(JsonTextSource& source) {
  std::optional<std::size_t> tag;
  JsonContent::Object entries;
  for (;;) {
    auto key = source.next_key();
    if (!key) return unexpected(std::move(key).error());
    if (!*key) break;
    if (**key == tag_key) {
      // Checked before the second tag's value is read, so a repeated tag is reported as a
      // duplicate even if that value is unknown.
      if (tag) return unexpected(source.error(duplicate_field_message(tag_key)));
      auto read = read_tag(source);
      if (!read) return unexpected(std::move(read).error());
      tag = *read;
      continue;
    }
    // The entry needs its own copy of the key, made before buffering the value moves the source
    // on.
    std::string name(**key);
    auto value = buffer_json_content(source);
    if (!value) return unexpected(std::move(value).error());
    entries.emplace_back(std::move(name), std::move(*value));
  }
  // A missing tag can be reported only here, once the last key has been seen.
  if (!tag) return unexpected(source.error(missing_field_message(tag_key)));
  return TaggedContent{*tag, JsonContent{std::move(entries)}};
}

// In array form the tag must be the first value, so it is resolved before anything is buffered; an
// empty array counts as a missing tag.
Result<TaggedContent, JsonError> read_array_frame(JsonTextSource& source) {
  auto first = source.next_element();
  if (!first) return unexpected(std::move(first).error());
  if (!*first) return unexpected(source.error(missing_field_message(tag_key)));
  auto tag = read_tag(source);
  if (!tag) return unexpected(std::move(tag).error());
  JsonContent::Array values;
  for (;;) {
    auto more = source.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) break;
    auto value = buffer_json_content(source);
    if (!value) return unexpected(std::move(value).error());
    values.push_back(std::move(*value));
  }
  return TaggedContent{*tag, JsonContent{std::move(values)}};
}

// Reads the content as alternative I. The message alternative goes its own way because it holds a
// pointer to a separately allocated record, while the others are read directly into their structs.
template <std::size_t I>
Result<RealtimeEvent, JsonError> read_variant(JsonContent& content) {
  using Variant = std::variant_alternative_t<I, Event::Variant>;
  if constexpr (std::is_same_v<Variant, Event::Message>) {
    auto message = deserialize_message_event(content);
    if (!message) return unexpected(std::move(message).error());
    return RealtimeEvent{Event::Message{std::make_unique<MessageEvent>(std::move(*message))}};
  } else {
    auto variant = read_json_from_content<Variant>(content);
    if (!variant) return unexpected(std::move(variant).error());
    return RealtimeEvent{std::move(*variant)};
  }
}

using VariantReader = Result<RealtimeEvent, JsonError> (*)(JsonContent&);

// Builds one function pointer per alternative, which turns a tag known only at run time into the
// matching read_variant instance.
template <std::size_t... I>
constexpr std::array<VariantReader, sizeof...(I)> variant_readers(std::index_sequence<I...>) {
  return {&read_variant<I>...};
}

constexpr auto readers = variant_readers(std::make_index_sequence<std::variant_size_v<Event::Variant>>{});
// Catches a tag or alternative added without its partner. It compares counts only, so swapping two
// entries in one list would still compile and send frames to the wrong reader.
static_assert(readers.size() == Event::tags.size());

// The tag of a buffered frame, taken out of it: the entries beside it, or the values after it,
// stay.
Result<std::size_t, JsonError> take_tag(JsonContent& frame) {
  if (auto* entries = std::get_if<JsonContent::Object>(&frame.data)) {
    const auto is_tag = [](const JsonContent::Member& entry) { return entry.first == tag_key; };
    auto found = std::find_if(entries->begin(), entries->end(), is_tag);
    if (found == entries->end()) return unexpected(JsonError{missing_field_message(tag_key)});
    JsonContentSource source(found->second);
    // The tag is resolved before the search for a second one, so an unknown tag is reported ahead
    // of a duplicate, the reverse of some text frames.
    auto tag = read_tag(source);
    if (!tag) return tag;
    if (std::find_if(std::next(found), entries->end(), is_tag) != entries->end()) {
      return unexpected(JsonError{duplicate_field_message(tag_key)});
    }
    // Erased only after the last use of `source` and `found`, which refer to this entry; `tag` is
    // a plain index and outlives it.
    entries->erase(found);
    return tag;
  }
  if (auto* values = std::get_if<JsonContent::Array>(&frame.data)) {
    if (values->empty()) return unexpected(JsonError{missing_field_message(tag_key)});
    JsonContentSource source(values->front());
    auto tag = read_tag(source);
    // The tag must go, or the variant would take it as its first member.
    if (tag) values->erase(values->begin());
    return tag;
  }
  JsonContentSource source(frame);
  return unexpected(source.invalid_type(union_expecting));
}

}  // namespace

// Takes the frame by value because reading uses it up: first the tag is removed, then the reader
// consumes the rest.
Result<RealtimeEvent, JsonError> read_realtime_event(JsonContent frame) {
  auto tag = take_tag(frame);
  if (!tag) return unexpected(std::move(tag).error());
  return readers[*tag](frame);
}

Result<RealtimeEvent, JsonError> parse_realtime_event(std::string_view frame) {
  JsonTextSource source(frame, JsonInput::text);
  auto kind = source.open(union_expecting);
  if (!kind) return unexpected(std::move(kind).error());
  // Past `open` the frame is an object or an array, so anything that is not an object takes the
  // array path.
  auto tagged = *kind == JsonKind::object ? read_object_frame(source) : read_array_frame(source);
  if (!tagged) return unexpected(std::move(tagged).error());
  // Input left over after the frame is rejected before the variant is read, so that error comes
  // ahead of a missing or mistyped member.
  if (auto end = source.finish(); !end) return unexpected(std::move(end).error());
  return readers[tagged->tag](tagged->content);
}

}  // namespace quelt::core
