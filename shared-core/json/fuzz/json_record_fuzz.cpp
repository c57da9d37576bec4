// A record read from bytes on any input: no crash; what reads writes back to a text that
// reads to the same record and writes again to the same text; and the buffered reading of
// the same document, where it succeeds, gives the same record.

#include <quelt/json/json_content.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/json/json_writer.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {
namespace {

enum class Kind { photo, voice, file };

struct Origin {
  std::string author;
  std::optional<Timestamp> created_at;
  friend bool operator==(const Origin&, const Origin&) = default;
};

struct Note {
  std::string id;
  std::int64_t seq = 0;
  Kind kind = Kind::photo;
  Timestamp at;
  std::optional<std::string> thumb;
  std::optional<std::int32_t> width;
  bool pinned = false;
  std::optional<std::vector<std::uint8_t>> waveform;
  std::optional<Origin> origin;
  std::vector<std::string> tags;
  friend bool operator==(const Note&, const Note&) = default;
};

}  // namespace

template <>
struct JsonNames<Kind> {
  static constexpr std::array<std::string_view, 3> names = {"photo", "voice", "file"};
};

template <>
struct JsonRecord<Origin> {
  static constexpr std::string_view expecting = "struct Origin";
  static constexpr auto keys =
      std::tuple(required_key("author", &Origin::author), optional_defaulted_key("created_at", &Origin::created_at));
};

template <>
struct JsonRecord<Note> {
  static constexpr std::string_view expecting = "struct Note";
  static constexpr auto keys = std::tuple(
      required_key("id", &Note::id), required_key("seq", &Note::seq), required_key("kind", &Note::kind),
      required_key("at", &Note::at), optional_key("thumb", &Note::thumb), optional_defaulted_key("width", &Note::width),
      defaulted_key("pinned", &Note::pinned), optional_defaulted_key("waveform", &Note::waveform),
      optional_defaulted_key("origin", &Note::origin), defaulted_key("tags", &Note::tags));
};

}  // namespace quelt::core

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::core;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto first = read_json_bytes<Note>(input);
  if (!first) return 0;

  // Buffering examines what the streaming reader only scans in values it skips (the range of
  // a number, the escapes of a text), so it may refuse; when it does not, it must agree.
  JsonTextSource source(input);
  auto buffered = buffer_json_content(source);
  if (buffered && source.finish()) {
    auto from_content = read_json_from_content<Note>(*buffered);
    if (!from_content || !(*from_content == *first)) __builtin_trap();
  }

  std::string once;
  write_json(once, *first);
  auto second = read_json_text<Note>(once);
  if (!second || !(*second == *first)) __builtin_trap();
  std::string twice;
  write_json(twice, *second);
  if (twice != once) __builtin_trap();
  return 0;
}
