#include <quelt/host/client_frames.hpp>

#include <quelt/json/json_writer.hpp>

namespace quelt::host {

std::string subscribe_frame(std::string_view channel_id) {
  std::string frame = R"({"type":"subscribe","channel_id":)";
  core::write_json_string(frame, channel_id);
  frame += '}';
  return frame;
}

std::string activity_frame(bool watching) {
  return watching ? R"({"type":"activity","watching":true})" : R"({"type":"activity","watching":false})";
}

}  // namespace quelt::host
