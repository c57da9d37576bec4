#include <quelt/host/deep_link_target.hpp>
#include <quelt/host/incoming_notification.hpp>
#include <quelt/json/json_value.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// A frame of any shape gives a notification; its target writes JSON that reads back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto frame = quelt::core::parse_json_value(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!frame) return 0;
  const quelt::host::IncomingNotification notification = quelt::host::incoming_notification(*frame);
  if (notification.target &&
      !quelt::core::parse_json_value(quelt::host::deep_link_target_to_json(*notification.target))) {
    __builtin_trap();
  }
  return 0;
}
